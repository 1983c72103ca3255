// Command-line classification. A parameter is one non-empty argument; it is a switch
// parameter when it begins with '-' or '/', and a search text otherwise. Every function
// walks the list it is handed from the start, so no answer depends on an earlier call.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace CmdLin {

using ParamList = std::vector<std::string>;

// Maps 'A'..'Z' to 'a'..'z' and leaves every other byte alone; no locale takes part.
unsigned char LowerChar(unsigned char c);

// The 1-based index of the first switch parameter whose letter is `letter` in either
// case, or 0 when none carries it.
int SwitchParamIndex(const ParamList& params, unsigned char letter);
bool SwitchPresent(const ParamList& params, unsigned char letter);

int TextParamCount(const ParamList& params);

// Search text number `n` (from 1), or the empty string when there are fewer texts.
std::string TextParamStr(const ParamList& params, int n);

// Splits a command line handed over as one string (as Windows does) into parameters.
// Bytes 0x01-0x20 separate; a double quote opens a stretch that runs to the next double
// quote or to the end; touching stretches form one parameter; there are no escapes.
// The first item, the program's own name, is dropped, and so is every empty parameter.
ParamList SplitCommandLine(std::string_view line);

}  // namespace CmdLin
