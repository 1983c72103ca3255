// The block reader: standard input in large blocks. In a block handed out no 0x1A occurs
// (it ends the input) and lines are split by LF alone. A block may still hold a lone CR,
// one not right before an LF, which is no part of any line. Code that needs the bytes of
// lines as they are calls Clean, which then drops every CR of the block.
//
// A line may run over many blocks. So that a search text can still be found across a
// block edge, up to `keep` bytes of an unfinished line are kept and put in front of the
// next block's new bytes, in a lead-in of whole pages, so that every read lands on the
// start of a page. The kept bytes hold no CR as long as every block is cleaned before
// the next is read. Memory stays at one block plus `keep`, whatever the input.
#pragma once

#include <cstddef>

namespace LineReader {

struct Block {
  // [Begin, Data): kept bytes of the unfinished line, already handed out before.
  // [Data, End): the bytes new in this block.
  const unsigned char* Begin;
  const unsigned char* Data;
  const unsigned char* End;
  // The first byte after the last LF in [Data, End), or nullptr when there is none.
  const unsigned char* Tail;
  bool OpenAfter;   // a line is unfinished when it ends
  bool HasCr;       // some CR stands in [Data, End)
  bool HasLoneCr;   // one of them is not right before an LF, or is the block's last byte
};

// Interrupted: an interrupt came, and nothing more is read (see Platform::ReadInput).
enum ReadStatus { GotBlock, InputEnded, ReadFailed, Interrupted };

// Starts reading anew. `blockSize` is at least 1; tests make it tiny to reach every edge.
void Start(std::size_t blockSize, std::size_t keep);

// Reads once. At InputEnded, LineOpen() tells whether a last line lacks its line end.
ReadStatus Next(Block& block);

bool LineOpen();

// True when the input ended at its 0x1A mark, not at its real end.
bool EndedAtMark();

// Reads what is left of the input after the mark and throws it away: InputEnded at its
// real end, ReadFailed or Interrupted as Next would say. Nothing read counts for a line.
ReadStatus SkipRest();

// Makes sure that every CR left in the block stands right before an LF: where it holds
// a lone one, every CR of the block is dropped. For the block last handed out.
void Clean(Block& block);

// Drops the CRs of the unfinished line only, [Tail, End), for a block that has a Tail:
// what is kept of that line for the next block then holds no CR, while the lines before
// it keep their bytes and places. For the block last handed out.
void CleanTail(Block& block);

}  // namespace LineReader
