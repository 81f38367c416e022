// The items of a comma-delimited ASCII file, one at a time.
//
// Blanks before an item are skipped. A quoted item runs to the closing
// quotation mark (ascii/quoting.h: commas, line ends and byte 26 inside it
// are data, two marks in a row stand for one). After it, blanks are skipped
// and one comma or line end is taken; anything else begins the next item.
// An unquoted item runs to the next comma, CR or LF (trailing blanks kept),
// which is taken; CR LF counts as one line end. Outside quotation marks a
// byte 26 or the physical end ends the item and the file. The separator is
// the comma unless SetDelimiter names another byte. With SetLines a quoted
// item ends at the line end where its closing mark is not on its line.
// (ascii/item_rules.h states these rules plainly.)
//
// Each item is read whole in the buffer it lies in, by one scan of the
// rules (ScanItem in ascii/item_reader_scan.h, whose kernels only find
// where an item may stop). Where the block ends inside an item, the block
// reader carries the item's bytes over before the next block
// (BlockReader::Carry) and the item is read again from its start, now
// whole. One longer than a block (a memo of any size) is never held whole:
// the same scan goes on from where it stood, block after block, and hands
// the bytes on as they come (kept up to a capacity, or to ReadInPieces),
// so that memory stays flat. The record and the take paths read the common
// shape of an item in one pass of their own and leave any other to it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "ascii/block_reader.h"
#include "ascii/quoting.h"

namespace ascii {

// The bytes from a field's start that ReadRecordIntoBlank may write.
constexpr std::size_t FieldSlack = 32;

// The items that ReadRecordIntoBlank cut to their field's width: how many,
// and the record of the first.
struct Cuts {
  std::int64_t count = 0;
  std::int64_t first_record = 0;
};

// What ReadRecordPart does with a slot's item; ReadRecordIntoBlank reads
// every one as Read. (The ways that read into the field come first.)
enum class SlotWay : unsigned char {
  Read,    // into its field, as ReadRecordIntoBlank reads it
  Ascii,   // so where it lies whole in the block (TakeItemsInBlock's terms)
           // and the bytes kept are all ASCII; otherwise left unread
  Taken,   // taken where it lies (TakeItemsInBlock's terms); otherwise left
           // unread
  Unread,  // left unread
};

// Where the field of an item lies in a record, and where its cuts are
// counted (none: not counted).
struct FieldSlot {
  std::size_t offset = 0;
  std::size_t width = 0;
  Cuts* cuts = nullptr;
  SlotWay way = SlotWay::Read;
};

class ItemReader {
 public:
  using Scan = ascii::Scan;
  // The scan, one of Scans(), is chosen here once for every way of reading:
  // the program takes the fastest, the tests each in turn.
  explicit ItemReader(std::size_t block_size = BlockReader::DefaultBlockSize,
                      Scan kind = FastestScan())
      : reader(block_size), scan(kind), record_scan(kind) {
    SetDelimiter(',');
  }

  // Opens path; returns 0 or the errno number.
  [[nodiscard]] int Open(const std::string& path) { return reader.Open(path); }
  // Reads standard input instead; returns 0 or the errno number.
  [[nodiscard]] int OpenStandardInput() { return reader.OpenStandardInput(); }
  // Ends the reading, and the thread that reads ahead with it.
  void Close() { reader.Close(); }
  // The bytes read so far and the file's size (-1: not a regular file), for
  // a progress line.
  std::int64_t BytesTaken() const { return reader.BytesTaken(); }
  std::int64_t Size() const { return reader.Size(); }

  // The byte that separates items: a comma unless told otherwise (never a
  // blank, a quotation mark, CR, LF or byte 26: the caller checks).
  void SetDelimiter(char separator);
  // With one record per line, a quoted item whose closing mark is not on
  // its line ends at the line end (CR, LF or CR LF, taken as the record's
  // end) or the physical end, its bytes the rest of the line after the
  // mark; each such item is counted (UnclosedQuotes).
  void SetLines(bool one_record_per_line) {
    lines = one_record_per_line;
    record_scan = lines ? Scan::Portable : scan;
  }

  // Reads the next item and keeps its first `capacity` bytes in out (which
  // may be null when capacity is 0); the rest of the item is read and
  // dropped. Returns the number of bytes kept.
  std::size_t Read(char* out, std::size_t capacity) {
    FixedSink sink{out, capacity};
    ReadByRules(sink);
    return sink.kept;
  }
  // What ReadSpilling kept: size bytes in out and spill together (more
  // than capacity: the item was longer than out), and whether those in out
  // are all ASCII (no byte above 127).
  struct Spilled {
    std::size_t size = 0;
    bool ascii = true;
  };
  // Reads the next item as Read does, its first `capacity` bytes into out
  // and the next `spill_capacity` bytes into spill, dropping the rest. For a
  // caller that reads into the place an item goes and needs the whole item
  // only now and then (one to convert). The ASCII test looks at the bytes
  // where they are read, not where they were just written.
  Spilled ReadSpilling(char* out, std::size_t capacity, char* spill, std::size_t spill_capacity) {
    SpillingSink sink{out, capacity, spill, spill_capacity};
    ReadByRules(sink);
    return {sink.kept, (sink.high & 0x8080808080808080ULL) == 0};
  }
  // Reads the items of one record into record, which the caller has
  // blanked: one item for each slot, as Read reads it into the slot's field
  // (a slot of width 0 drops its item), up to the item after which the data
  // ends. Where an item is shorter than FieldSlack, the FieldSlack bytes
  // from its field's start may be written, blanks past the item: the slots
  // are to lie in the record in order, so that those bytes are fields still
  // to come or the slack behind the record. An item longer than its field
  // is counted in its slot's cuts, as of record_number. Returns whether the
  // data ended (AtEnd()), so that the record loop needs no test of its own.
  bool ReadRecordIntoBlank(char* record, std::span<const FieldSlot> slots,
                           std::int64_t record_number = 0) {
    const FieldSlot* first = slots.data();
    const FieldSlot* last = first + slots.size();
    switch (record_scan) {
      case Scan::Avx2:
        return ReadRecordAvx2(record, first, last, record_number);
      case Scan::Sse2:
        return ReadRecordSse2(record, first, last, record_number);
      case Scan::Portable:
        break;
    }
    return ReadRecordPortable(record, first, last, record_number);
  }

  // Reads the next item as Read does, for a caller that only looks at it:
  // where it lies in the buffer in one piece (no doubled quotation mark or
  // byte 26 inside; carried over where the block ended inside it), no
  // longer than capacity, the view is of the buffer itself, followed there
  // by the byte that ended it (the
  // separator, CR, LF, byte 26 or the closing quotation mark); otherwise
  // its first capacity bytes are copied into bytes (capacity + 1 of them)
  // and followed by a 0. The view lasts until the next read.
  std::string_view ReadView(char* bytes, std::size_t capacity);

  // An item taken where it lies: its bytes, which last until the next read.
  struct TakenItem {
    const char* from = nullptr;
    const char* to = nullptr;
  };
  // Takes up to items.size() items in a row where they lie, for a loop that
  // stores each kind of item its own way: an item is taken when it lies in
  // the current block with no blank before it, unquoted or quoted with no
  // doubled mark or byte 26 inside, and is ended by the separator, LF or
  // CR LF; its bytes are followed in the block by the byte that ended it
  // (the separator, CR, LF or the closing quotation mark). Stops at the
  // first item it cannot take (nothing taken of it, for the reads above)
  // and, with at_line_end, after one ended by a line end. Returns how many
  // were taken; LineEnded() and AtEndAfterTake() then tell of the last.
  std::size_t TakeItemsInBlock(std::span<TakenItem> items, bool at_line_end);
  // AtEnd() after an item was taken: only a byte 26 next (the block's
  // sentinel among them) needs the full test.
  bool AtEndAfterTake() { return *reader.next == EndOfFile && AtEnd(); }

  // ReadRecordIntoBlank from slot `from` on, each item as its slot's way
  // says (a slot of width 0 drops its item), for a caller that stores some
  // items its own way, and never reading across blocks: returns the slot
  // at which it stopped, that of an item it left unread (an Unread slot,
  // and any item only the general way reads: the caller reads it, then
  // goes on from the slot after it), or the one after an item followed by
  // byte 26 (the block's end or the data's: AtEndAfterTake() tells which),
  // or slots.size(). A Taken slot's item is put at its index in taken; the
  // items taken last until the next read. Not for SetLines: every item is
  // then left unread.
  std::size_t ReadRecordPart(char* record, std::span<const FieldSlot> slots,
                             std::span<TakenItem> taken, std::size_t from,
                             std::int64_t record_number) {
    switch (scan) {
      case Scan::Avx2:
        return ReadRecordPartAvx2(record, slots, taken, from, record_number);
      case Scan::Sse2:
        return ReadRecordPartSse2(record, slots, taken, from, record_number);
      case Scan::Portable:
        break;
    }
    return ReadRecordPartPortable(record, slots, taken, from, record_number);
  }

  // ReadRecordIntoBlank from slot `from` on, for slots that are Read or
  // Ascii, and never reading an Ascii slot's item the general way: such an
  // item, and one whose kept bytes are not all ASCII, is left unread.
  // Returns the slot of the item it left (the caller reads it, then goes on
  // from the slot after it), or slots.size() once the record's items are
  // read or the data ended (AtEnd()). Not for SetLines.
  std::size_t ReadRecordAscii(char* record, std::span<const FieldSlot> slots, std::size_t from,
                              std::int64_t record_number) {
    switch (record_scan) {
      case Scan::Avx2:
        return ReadRecordAsciiAvx2(record, slots, from, record_number);
      case Scan::Sse2:
        return ReadRecordAsciiSse2(record, slots, from, record_number);
      case Scan::Portable:
        break;
    }
    return ReadRecordAsciiPortable(record, slots, from, record_number);
  }

  // Reads the next item whole into text (memo values, inference).
  void ReadWhole(std::string& text);
  // Reads the next item as ReadWhole does, for an item of any size held
  // nowhere whole: its bytes gather in text, and each time piece of them
  // are there, hand(context, text) takes the first bytes it returns the
  // number of (all but a few, for a caller that cuts at a character's end),
  // which leave text. Returns whether hand was called; text then holds the
  // rest of the item. An item shorter than piece is never handed over.
  using PieceHandler = std::size_t (*)(void* context, std::string_view piece);
  bool ReadInPieces(std::string& text, std::size_t piece, PieceHandler hand, void* context);

  // Whether the item just read was ended by a line end or by the end of the
  // data, rather than by a separator or the next item's first byte: the
  // byte taken last tells, so the reading itself keeps no mark.
  bool LineEnded() {
    const char last = reader.next[-1];
    return last == '\n' || last == '\r' || AtEnd();
  }
  // Reads and drops items up to and including the next line end; returns
  // how many items were dropped.
  long long SkipRestOfLine();
  // Takes the line ends that come next: empty lines, for a reader of one
  // record per line.
  void SkipLineEnds();
  // Takes a UTF-8 byte-order mark (EF BB BF) where the data begins with
  // one, as spreadsheets write before UTF-8 text; returns whether it did.
  // For a reader that has read nothing yet, whose first block holds the
  // mark whole (three bytes: any block but the smallest, and a pipe's first
  // read but the shortest).
  bool SkipByteOrderMark();

  // True when no byte is left or the next byte is 26; stays true from then on.
  bool AtEnd() {
    int c = reader.Peek();
    return c < 0 || c == EndOfFile;
  }

  // Where the first quotation mark lies (its byte's offset in the data)
  // that was never closed before the data ended (with SetLines: before its
  // line ended), -1 when none; and how many such marks there were.
  std::int64_t UnclosedQuote() const { return unclosed_quote; }
  std::int64_t UnclosedQuotes() const { return unclosed_quotes; }

  // The errno number of a failed read, 0 when the file was read cleanly.
  int Error() const { return reader.Error(); }

  // Ends a wait for a pipe when check returns true (BlockReader::SetWaitCheck);
  // inside an item longer than a block, check is asked once per block, so
  // that an item that never ends is stopped too.
  void SetWaitCheck(bool (*check)(void* context), void* context) {
    reader.SetWaitCheck(check, context);
  }
  bool WaitEnded() const { return reader.WaitEnded(); }

  static constexpr int EndOfFile = ascii::EndOfFile;

 private:
  // Where the bytes of an item go, run by run (Keep): the first capacity of
  // them into out, or all of them into a string. Restart: the item is read
  // again from its start; Long: it goes on block after block, never whole;
  // Whole: it was read whole in one buffer.
  struct FixedSink {
    char* out;
    std::size_t capacity;
    std::size_t kept = 0;
    void Keep(const char* from, const char* to);
    void Restart() { kept = 0; }
    void Long() {}
    void Whole() {}
  };
  struct SpillingSink {
    char* out;
    std::size_t capacity;
    char* spill;
    std::size_t spill_capacity;
    std::size_t kept = 0;
    std::uint64_t high = 0;  // the bytes kept in out, ORed word by word
    void Keep(const char* from, const char* to);
    void KeepSpilled(const char* from, const char* to);
    void Restart() {
      kept = 0;
      high = 0;
    }
    void Long() {}
    void Whole() {}
  };
  // The item where it lies when it is one piece in the buffer; also copied
  // as FixedSink copies it, for one that is not.
  struct ViewSink {
    FixedSink copy;
    const char* from = nullptr;
    const char* to = nullptr;
    int pieces = 0;
    void Keep(const char* first, const char* last) {
      if (pieces++ == 0) {
        from = first;
        to = last;
      }
      copy.Keep(first, last);
    }
    void Restart() {
      pieces = 0;
      copy.kept = 0;
    }
    // Its first piece may lie in a block already given back.
    void Long() { pieces = 2; }
    void Whole() {}
  };
  struct GrowingSink {
    std::string& text;
    void Keep(const char* from, const char* to);
    void Restart() { text.clear(); }
    void Long() {}
    void Whole() {}
  };
  // Into text, handed over each time piece bytes are there: as they come
  // for an item longer than a buffer, once at its end for one read whole.
  struct PieceSink {
    std::string& text;
    std::size_t piece;
    PieceHandler hand;
    void* context;
    bool handed = false;
    bool in_pieces = false;
    void Keep(const char* from, const char* to);
    void Restart() { text.clear(); }
    void Long() { in_pieces = true; }
    void Whole() { Hand(); }
    void Hand();
  };

  // Where the scan of an item stands at a buffer's end: before it (blanks
  // skipped), inside an unquoted or a quoted one, just past a quotation
  // mark inside a quoted one (the next byte tells a doubled mark from the
  // closing one), past the closing mark (blanks skipped), past a CR (a LF
  // may follow), or done.
  enum class Part : unsigned char { Before, Unquoted, Quoted, Mark, Closed, CarriageReturn, Done };
  // The scan's state and its sink (ascii/item_reader_scan.h).
  template <typename Sink>
  struct Going;
  // The rules over the current buffer from reader.next on, going on from
  // going's part (with final, the buffer's end is the data's end): the
  // bytes go to going's sink, and the scan returns past what ended the
  // item (part Done), or the buffer's end with the part it stands at.
  template <int Width, typename Keep>
  const char* ScanItem(Part part, const char* p, bool final, Keep& keep) const;
  // ScanItem in the reader's scan, the AVX2 one compiled for it.
  // First: from the item's start, in a buffer that is not the last.
  template <bool First, typename Sink>
  const char* ScanOn(Going<Sink>& going, bool final);
  template <int Width, bool First, typename Sink>
  const char* ScanWith(Going<Sink>& going, bool final);
  template <bool First, typename Sink>
  const char* ScanAvx2(Going<Sink>& going, bool final);
  // The next item by the rules into sink: whole in the buffer, carried over
  // once where the buffer ends inside it (ReadRest), or else by ReadLong.
  template <typename Sink>
  void ReadByRules(Sink& sink);
  template <typename Sink>
  void ReadRest(Sink& sink);
  // The item from reader.next on, block after block; refills: the blocks
  // of it already read.
  template <typename Sink>
  void ReadLong(Sink& sink, int refills);
  // Counts the item just read where its closing mark never came.
  template <typename Sink>
  void NoteEnd(const Going<Sink>& going);
  // Whether the wait check ends the data before the next block of an item
  // after refills blocks of it.
  bool StopInLongItem(int refills);
  // ReadRecordIntoBlank with the scan Width bytes at a time: an item that
  // ends in the block with a separator, LF or CR LF in one pass (a quoted
  // one with doubled marks run by run), any other by Read (ReadAndTell, out
  // of the way of the loop).
  // Parts: for ReadRecordPart, with Ascii an Ascii slot's; without Parts,
  // with Ascii: for ReadRecordAscii.
  template <int Width, bool Parts, bool Ascii>
  int ScanIntoBlank(char* field, const FieldSlot& slot, std::int64_t record_number);
  template <int Width, bool Parts, bool Ascii>
  int ScanDoubledIntoBlank(char* field, const FieldSlot& slot, std::int64_t record_number,
                           const char* from, const char* to);
  const char* PastItemEnd(const char* stop) const;
  // A quoted item's run: to the next quotation mark or byte 26, with lines
  // also to a line end (ascii/item_reader_scan.h).
  template <int Width>
  const char* FindQuotedRunStop(const char* p) const;
  template <int Width>
  const char* QuotedStopIntoBlank(const char* p) const;
  template <int Width>
  bool ScanRecordIntoBlank(char* record, const FieldSlot* first, const FieldSlot* last,
                           std::int64_t record_number);
  bool ReadRecordAvx2(char* record, const FieldSlot* first, const FieldSlot* last,
                      std::int64_t record_number);
  bool ReadRecordSse2(char* record, const FieldSlot* first, const FieldSlot* last,
                      std::int64_t record_number);
  bool ReadRecordPortable(char* record, const FieldSlot* first, const FieldSlot* last,
                          std::int64_t record_number);
  bool ReadAndTell(char* field, const FieldSlot& slot, std::int64_t record_number);
  template <bool Parts, bool Ascii>
  int ReadGeneral(char* field, const FieldSlot& slot, std::int64_t record_number);
  template <int Width>
  std::size_t ScanRecordAscii(char* record, std::span<const FieldSlot> slots, std::size_t from,
                              std::int64_t record_number);
  std::size_t ReadRecordAsciiAvx2(char* record, std::span<const FieldSlot> slots, std::size_t from,
                                  std::int64_t record_number);
  std::size_t ReadRecordAsciiSse2(char* record, std::span<const FieldSlot> slots, std::size_t from,
                                  std::int64_t record_number);
  std::size_t ReadRecordAsciiPortable(char* record, std::span<const FieldSlot> slots,
                                      std::size_t from, std::int64_t record_number);
  template <int Width>
  int SkipInBlock();
  template <int Width>
  std::size_t ScanRecordPart(char* record, std::span<const FieldSlot> slots,
                             std::span<TakenItem> taken, std::size_t from,
                             std::int64_t record_number);
  std::size_t ReadRecordPartAvx2(char* record, std::span<const FieldSlot> slots,
                                 std::span<TakenItem> taken, std::size_t from,
                                 std::int64_t record_number);
  std::size_t ReadRecordPartSse2(char* record, std::span<const FieldSlot> slots,
                                 std::span<TakenItem> taken, std::size_t from,
                                 std::int64_t record_number);
  std::size_t ReadRecordPartPortable(char* record, std::span<const FieldSlot> slots,
                                     std::span<TakenItem> taken, std::size_t from,
                                     std::int64_t record_number);
  static void NoteCut(const FieldSlot& slot, std::int64_t record_number);
  // One item of TakeItemsInBlock, and the items, with the choice of lines
  // made once, outside the loop over the items.
  template <int Width, bool Lines>
  bool TakeAs(const char*& from, const char*& to);
  template <int Width, bool Lines>
  std::size_t TakeItemsAs(std::span<TakenItem> items, bool at_line_end);
  template <bool Lines>
  std::size_t TakeItemsAvx2(std::span<TakenItem> items, bool at_line_end);

  BlockReader reader;
  Scan scan;
  // The scan of ReadRecordIntoBlank: with lines the portable one, the only
  // one that asks for lines, so that the vector scans of the plain import
  // ask nothing more.
  Scan record_scan;
  std::int64_t unclosed_quote = -1;
  std::int64_t unclosed_quotes = 0;
  bool lines = false;
  char delimiter = ',';
  char delimiters[32];  // the separator 32 times, for the vector scans
  // The bytes that end an unquoted item; the block's sentinel among them.
  std::array<bool, 256> unquoted_stops{};
};

}  // namespace ascii
