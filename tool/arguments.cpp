#include "arguments.h"

#include <algorithm>

namespace tombolix {

Arguments ParseArguments(const std::vector<std::string>& words,
                         const std::vector<OptionSpec>& specs) {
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
        const auto spec = std::find_if(specs.begin(), specs.end(), [&](const OptionSpec& s) {
            return name.size() > 2 && name.compare(0, 2, "--") == 0 && s.name == name.substr(2);
        });
        if (spec == specs.end()) {
            parsed.error = "unknown option " + name;
            continue;
        }
        if (!spec->takesValue) {
            if (equals != std::string::npos) {
                parsed.error = name + " takes no value";
            }
            parsed.options[std::string(spec->name)] = "";
            continue;
        }
        if (equals != std::string::npos) {
            parsed.options[std::string(spec->name)] = word.substr(equals + 1);
        } else if (i + 1 < words.size()) {
            parsed.options[std::string(spec->name)] = words[++i];
        } else {
            parsed.error = name + " needs a value";
        }
    }
    return parsed;
}

}  // namespace tombolix
