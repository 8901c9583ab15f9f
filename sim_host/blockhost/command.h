// blockhost's three commands, and each one's name as it is typed.
#pragma once

namespace blockhost {

enum class Command { Sizes, Run, Model };

// "sizes", "run", "model": the word that selects the command, which the
// JSON document's "command" repeats.
constexpr const char* commandName(Command command) {
    switch (command) {
    case Command::Sizes: return "sizes";
    case Command::Run: return "run";
    case Command::Model: return "model";
    }
    return "run";
}

}  // namespace blockhost
