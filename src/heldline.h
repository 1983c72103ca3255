// The line that the trace holds whole, since its trace lines repeat it. It is held in
// pieces of a fixed size, so that a line of any length costs about its own size: a
// string that doubled as it grew would hold up to twice the line, and three times while
// it moved to its larger home.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace HeldLine {

// The most bytes in one piece.
constexpr std::size_t PieceSize = 1 << 20;

// Adds `bytes` at the line's end. Throws std::bad_alloc when memory runs out, which ends
// the run.
void Append(std::string_view bytes);

// The line's bytes, piece after piece.
const std::vector<std::string>& Pieces();

// Upper-cases the line in ASCII, in place.
void UpperCase();

// Empties the line, and gives back the memory of all pieces but the first, so that one
// long line does not hold its memory for the rest of the run.
void Clear();

}  // namespace HeldLine
