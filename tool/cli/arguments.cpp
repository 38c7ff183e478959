#include "arguments.h"

#include <algorithm>

namespace tombolix {

Arguments ParseArguments(const std::vector<std::string>& words,
                         const std::vector<KnownOption>& known) {
    Arguments parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (optionsEnded || word == "-" || word.empty() || word.front() != '-') {
            parsed.operands.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        if (word == "--help" || word == "-h") {
            parsed.help = true;
            continue;
        }
        if (parsed.error) {
            continue;
        }
        const std::size_t equals = word.find('=');
        const std::string name = word.substr(0, equals);
        const auto option =
            std::find_if(known.begin(), known.end(), [&](const KnownOption& candidate) {
                return name.size() > 2 && name.compare(0, 2, "--") == 0 &&
                       candidate.name == name.substr(2);
            });
        if (option == known.end()) {
            parsed.error = "unknown option " + name;
            continue;
        }
        if (!option->takesValue) {
            if (equals != std::string::npos) {
                parsed.error = name + " takes no value";
            }
            parsed.options[std::string(option->name)] = "";
            continue;
        }
        if (equals != std::string::npos) {
            parsed.options[std::string(option->name)] = word.substr(equals + 1);
        } else if (i + 1 < words.size()) {
            parsed.options[std::string(option->name)] = words[++i];
        } else {
            parsed.error = name + " needs a value";
        }
    }
    return parsed;
}

}  // namespace tombolix
