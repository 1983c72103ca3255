// The held line's pieces.
#include "heldline.h"

#include <algorithm>

#include "scan/textset.h"

namespace HeldLine {

namespace {

// Invariant: every piece but the last holds PieceSize bytes.
std::vector<std::string> Line;  // the current line, in pieces

}  // namespace

void Append(std::string_view bytes) {
  while (!bytes.empty()) {
    if (Line.empty() || Line.back().size() == PieceSize) {
      std::string piece;
      // The first piece grows with the line, so that short lines take little; the
      // others are taken whole at once.
      if (!Line.empty()) piece.reserve(PieceSize);
      Line.push_back(std::move(piece));
    }
    std::string& last = Line.back();
    const std::size_t n = std::min(bytes.size(), PieceSize - last.size());
    last.append(bytes.substr(0, n));
    bytes.remove_prefix(n);
  }
}

const std::vector<std::string>& Pieces() { return Line; }

void UpperCase() {
  for (std::string& piece : Line) Scan::UpperCase(piece);
}

void Clear() {
  if (Line.size() > 1) Line.resize(1);
  if (!Line.empty()) Line.front().clear();
}

}  // namespace HeldLine
