// The held line's pieces.
#include "heldline.h"

#include <algorithm>

#include "scan/textset.h"

namespace HeldLine {

namespace {

// Invariant: every piece but the last holds PieceSize bytes.
std::vector<std::string> Held;

}  // namespace

void Append(std::string_view bytes) {
  while (!bytes.empty()) {
    if (Held.empty() || Held.back().size() == PieceSize) {
      std::string piece;
      // The first piece grows with the line, so that short lines take little; the
      // others are taken whole at once.
      if (!Held.empty()) piece.reserve(PieceSize);
      Held.push_back(std::move(piece));
    }
    std::string& last = Held.back();
    const std::size_t n = std::min(bytes.size(), PieceSize - last.size());
    last.append(bytes.substr(0, n));
    bytes.remove_prefix(n);
  }
}

const std::vector<std::string>& Pieces() { return Held; }

void UpperCase() {
  for (std::string& piece : Held) Scan::UpperCase(piece);
}

void Clear() {
  if (Held.size() > 1) Held.resize(1);
  if (!Held.empty()) Held.front().clear();
}

}  // namespace HeldLine
