#pragma once

// The commands of the `tombolix` tool. Each takes the words after its name and returns the exit
// status.

#include <string>
#include <vector>

namespace tombolix {

int CheckCommand(const std::vector<std::string>& arguments);
int TryCommand(const std::vector<std::string>& arguments);
int LspCommand(const std::vector<std::string>& arguments);

// Whether this build has the language server (it needs nlohmann-json).
bool HasLanguageServer();

// The help of each command, as --help prints it.
std::string CheckHelp();
std::string TryHelp();

// Prints "tombolix: MESSAGE" on stderr and returns `status`.
int Complain(const std::string& message, int status);

}  // namespace tombolix
