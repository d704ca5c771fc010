/*
 * Converts CSV files into one data file of Windows-1251 lines in which each cell is a named
 * parameter. RunDataForTesting makes a Conversion, whose Prepare has to run first: it loads the
 * template's names and settles how each file is read. Write then takes rows from CsvInput, which
 * checks and converts them, and passes them to LineWriter, which appends lines to a Sink. The Sink
 * leads to a temporary file that is renamed into place, or to a spool copied to standard output.
 * Failures come back as false, with message and exit code in a Failure that the caller passed in.
 */
#include "app/data/convert.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "app/data/csv_reader.h"
#include "app/data/decimal_sum.h"
#include "app/data/template_names.h"
#include "engine/probe.h"
#include "platform/scratch_file.h"

namespace brindale {

const char kDataUsageText[] =
    "Usage: brindale-data [OPTION]... [--section N] FILE.csv\n"
    "                     [[--section N] FILE.csv]...\n"
    "Writes the rows of CSV files as one Brindale data file in Windows-1251: each\n"
    "row a record of its file's section (1 unless --section says otherwise), each\n"
    "cell a parameter named by its column.\n"
    "\n"
    "  --section N         the section (1 to 999) of the files that follow\n"
    "  --from ENCODING     utf-8, 1251 or 866 (default: told from the bytes)\n"
    "  --delimiter D       ',', ';' or 'tab' (default: told from the first row)\n"
    "  --param NAME=VALUE  a parameter line first (UTF-8, else Windows-1251)\n"
    "  --head FILE.csv     parameter lines from a CSV file of one row\n"
    "  --template FILE     a column named in letters a name cannot hold (Cyrillic)\n"
    "                      is written as FILE spells that parameter\n"
    "  --group-by COLUMN   bands: a section-1 record opens each group of rows with\n"
    "                      the same COLUMN, its rows follow as section 2, and a\n"
    "                      section-3 record closes it\n"
    "  --sum COLUMN        with --group-by: the group's exact total of COLUMN,\n"
    "                      in section 3\n"
    "  -o FILE             write FILE, replaced only when all went well\n"
    "  -h, --help          this text\n"
    "\n"
    "Exit codes: 0 written, 1 an input refused (nothing written), 2 a file that\n"
    "cannot be read or written, 64 wrong command line.\n";

namespace {

namespace fs = std::filesystem;

// The sections --group-by writes: the first opens a group, the second holds its rows and the third
// closes it. The usage text promises these numbers, and templates are built on them, so a change
// here has to be made there too.
constexpr std::int32_t kGroupSection = 1;
constexpr std::int32_t kRowSection = 2;
constexpr std::int32_t kTotalSection = 3;
// One mebibyte: the size of a read, the amount of text a Sink gathers before it writes to its
// file, and the spool memory RunData allows before a scratch file is opened.
constexpr std::size_t kOutputBlock = 1 << 20;

// Why the run stopped: the message, and the exit code it ends with.
struct Failure {
  std::string message;
  // Refused input is the default, so only the places that meet a file error have to set the code;
  // those that refuse a cell, a name or a value set just the message.
  int code = kDataRefused;
};

// A 1251 text in UTF-8, for messages.
std::string Utf8Of1251(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
      continue;
    }
    const std::uint32_t cp = CodePointOf1251(byte);
    // Two bytes hold code points up to 0x7FF and three hold the rest that Windows-1251 can name,
    // so there is no four-byte case. Byte 0xC0 is U+0410 and becomes D0 90; byte 0xB9 is U+2116
    // and becomes E2 84 96.
    if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// Text from the command line in Windows-1251: read as UTF-8 when it is UTF-8, and as 1251
// already otherwise (a Windows command line in the Russian ANSI code page).
bool CommandLineTo1251(std::string_view text, std::string& out, std::string& reason) {
  out.clear();
  ConversionFailure failure;
  if (AppendAs1251(text, SourceEncoding::kUtf8, out, failure)) return true;
  // A code point in the failure means that the text was readable UTF-8 with a character
  // Windows-1251 lacks. Reading the same bytes as 1251 would then turn them into wrong letters, so
  // the text is refused here instead of being tried again.
  if (failure.codePoint >= 0) {
    reason = "the character " + CodePointText(failure.codePoint) + " has no Windows-1251 form";
    return false;
  }
  // The failed attempt may have appended the characters before the bad one; they must not stand in
  // front of the second reading.
  out.clear();
  if (AppendAs1251(text, SourceEncoding::kWindows1251, out, failure)) return true;
  reason = "it is neither UTF-8 nor Windows-1251 text";
  return false;
}

// Line breaks of a command-line value as the CSV reader gives them: one LF each.
std::string OneLfPerBreak(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      // The LF of a CR LF pair is skipped, so that the pair counts as one break: "a", CR LF, "b",
      // CR, "c" gives "a", LF, "b", LF, "c". A lone LF passes through the other branch unchanged.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Empty when a value (1251, line breaks as LF) reaches the report as its text under a name read
// as given; otherwise why it cannot.
std::string WhyNotCarried(std::string_view value, bool symbol) {
  // Symbol values are judged by another rule than text: only a line break stops them, and the
  // marker and escape checks below do not apply.
  if (symbol) {
    if (value.find('\n') != std::string_view::npos) {
      return "a _SYM value is written as hex escapes and cannot hold a line break";
    }
    return {};
  }
  if (HasMarkerByte(value)) {
    return "it holds the control character U+0002 or U+0003, which the report never shows";
  }
  // LineWriter turns each LF into the line break escape, so a value that already spells out such
  // an escape could not be told from a real break in the report.
  if (!EncodesAsText(value)) {
    return std::string("it holds the text ") + std::string(kLineBreakEscape) + " or " +
           std::string(kPageBreakEscape) + ", which the report shows as a break, not as text";
  }
  return {};
}

// Tells whether --template could help with a refused name: the messages suggest it only for names
// with bytes of 0x80 and above, which a template may hold under another spelling.
bool HasLettersBeyondAscii(std::string_view name) {
  return std::any_of(name.begin(), name.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

std::string NotANameText(const std::string& name, const ParamNameReading& reading) {
  std::string text =
      "this is not a name a template can hold: a template's parameter name is made of the ASCII "
      "letters, digits and _ (and is not DATE, TIME, EOP or a field such as D1)";
  if (!reading.cleaned.empty() && reading.cleaned != name) {
    text += "; a template reads #" + Utf8Of1251(name) + "# as " + Utf8Of1251(reading.cleaned);
  }
  return text;
}

// A name in letters a template cannot hold as they are: replaced by the one spelling the
// template holds for them (its Unicode or hex escapes, or what its cleaning left of them) when
// the engine reads that spelling whole on both sides; false with why otherwise.
bool NameInTemplate(const TemplateNames& names, std::string& name, std::string& why) {
  // The spellings the engine reads whole are moved to the front, so unreadable - begin is their
  // count. Just one replaces the name; two or more are refused, since the column could fill only
  // one of them; with none, the reason depends on whether the template shows these letters at all.
  // On failure name keeps its value, which the callers' messages rely on.
  std::vector<std::string> held = names.NamesShowing(name);
  const auto unreadable = std::partition(
      held.begin(), held.end(), [](const std::string& n) { return ReadParamName(n).whole; });
  if (unreadable != held.begin() && unreadable - held.begin() > 1) {
    why = "the template holds these letters under " + std::to_string(unreadable - held.begin()) +
          " spellings, " + Utf8Of1251(held[0]) + " and " + Utf8Of1251(held[1]) +
          ", and a column fills only one: save the template again or run brindale-check on it";
    return false;
  }
  if (unreadable != held.begin()) {
    name = held[0];
    return true;
  }
  why = NotANameText(name, ReadParamName(name));
  if (held.empty()) {
    why += "; the template has no parameter that shows these letters";
  } else {
    why += "; the template's #" + Utf8Of1251(name) + "# compiles to " +
           (held[0].empty() ? std::string("an empty name") : "the name " + Utf8Of1251(held[0])) +
           ", which no data line can fill: name the parameter in Latin letters in the template "
           "and here";
  }
  return false;
}

// The data file, buffered on its way to a file; or only counted (a run that checks before it
// writes); or held back (Spool) until the whole input has been accepted.
class Sink {
 public:
  // The file stays the caller's: this kind of Sink writes and flushes it but never closes it. With
  // a null file the Sink takes lines and throws them away.
  explicit Sink(std::FILE* file) : file_(file) {}
  ~Sink() {
    // Only the scratch file of a spool belongs to the Sink. Copying is deleted below because two
    // copies would close it twice.
    if (spooling_ && file_ != nullptr) std::fclose(file_);
  }
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  // A spool: up to memoryLimit bytes in memory, and then all in a file from openScratch; when
  // none can be made or written, it only counts from there on, and Kept says so.
  Sink(std::size_t memoryLimit, std::FILE* (*openScratch)())
      : file_(nullptr), spooling_(true), memoryLimit_(memoryLimit), openScratch_(openScratch) {}

  // True for a Sink without a file, and for a spool that has lost its contents. A spool still in
  // memory also has no file, which is why spooling_ and lost_ are asked too.
  bool Discards() const { return file_ == nullptr && (!spooling_ || lost_); }
  // Lines are appended here, and Wrote called after each.
  std::string& Buffer() { return buffer_; }
  // Moves the buffer on by the state of the Sink: dropped when discarding, kept in memory up to
  // the limit for a spool, and written in blocks once there is a file. The limit is tested after a
  // line was appended, so memory can go past it by one line before Spill runs.
  void Wrote() {
    if (Discards()) {
      buffer_.clear();
    } else if (file_ == nullptr) {
      if (buffer_.size() > memoryLimit_) Spill();
    } else if (buffer_.size() >= kOutputBlock) {
      // A spool that cannot write gives up its contents at once, and the run goes on just
      // checking. For a plain file the failure is kept in failed_ and comes out at the final
      // Flush.
      if (!Flush() && spooling_) Lose();
    }
  }
  // failed_ is never reset, so one short write makes each later call return false, even when that
  // later write succeeds. Whoever owns a plain file therefore needs to test only the last call.
  // Without a file nothing is written and the buffer stays as it is.
  bool Flush() {
    if (file_ != nullptr && !buffer_.empty()) {
      if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) failed_ = true;
      buffer_.clear();
    }
    if (file_ != nullptr && std::fflush(file_) != 0) failed_ = true;
    return !failed_;
  }

  // A spool: whether it holds the whole data file, in memory or in its scratch file.
  bool Kept() {
    // The end of the data is still in the buffer when a scratch file is in use. It has to be
    // written out before CopyTo, which reads the file from its start and reuses the same buffer as
    // its read block.
    if (!lost_ && file_ != nullptr && !Flush()) Lose();
    return !lost_;
  }
  // A spool that Kept: copies what it holds to out; false when that fails.
  bool CopyTo(std::FILE* out) {
    // No scratch file was opened, so the whole data file is in the buffer. An empty buffer passes
    // too, as zero bytes asked and zero written are equal.
    if (file_ == nullptr) {
      return std::fwrite(buffer_.data(), 1, buffer_.size(), out) == buffer_.size() &&
             std::fflush(out) == 0;
    }
    if (std::fseek(file_, 0, SEEK_SET) != 0) return false;
    buffer_.resize(kOutputBlock);
    for (std::size_t got; (got = std::fread(buffer_.data(), 1, buffer_.size(), file_)) > 0;) {
      if (std::fwrite(buffer_.data(), 1, got, out) != got) return false;
    }
    return std::ferror(file_) == 0 && std::fflush(out) == 0;
  }

 private:
  // Moves the spool from memory to a scratch file, writing all that was gathered so far. From then
  // on file_ is set, and Wrote works in blocks of kOutputBlock instead of looking at memoryLimit_.
  void Spill() {
    file_ = openScratch_();
    if (file_ == nullptr || !Flush()) Lose();
  }
  // After this Discards is true, so LineWriter stops building lines, while the rows are still read
  // and checked to the end. file_ is set to null so that the destructor does not close the scratch
  // file again.
  void Lose() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    buffer_.clear();
    lost_ = true;
  }

  std::FILE* file_;
  std::string buffer_;
  bool failed_ = false;
  bool spooling_ = false;
  bool lost_ = false;
  std::size_t memoryLimit_ = 0;
  std::FILE* (*openScratch_)() = nullptr;
};

// Writes data lines, each with a prefix spelling that none of its values holds, so that every
// value is read whole.
class LineWriter {
 public:
  explicit LineWriter(Sink& sink) : sink_(sink) {}

  void Write(std::int32_t section, const std::vector<const std::string*>& names,
             const std::vector<std::string_view>& values) {
    // Every check is made before a line is written, and writing one cannot fail.
    if (sink_.Discards()) return;
    // Both vectors get their full size before the loop, because views_ points into the strings of
    // carried_; growing carried_ later could move those strings and leave the views dangling. The
    // vectors are members so that their memory serves the next line again.
    carried_.resize(values.size());
    views_.resize(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
      const std::string_view value = values[i];
      std::size_t lf = value.find('\n');
      // Most of the work is spared for a value without a line break: it is viewed where it lies
      // and not copied, so the caller's cells have to stay valid until Write returns.
      if (lf == std::string_view::npos) {
        views_[i] = value;
        continue;
      }
      std::string& carried = carried_[i];
      carried.clear();
      // Copies the value piece by piece with the escape in place of each LF. A value that ends
      // with LF ends with the escape, since the last piece is then empty.
      for (std::size_t from = 0;; lf = value.find('\n', from)) {
        carried.append(value.substr(from, lf == std::string_view::npos ? lf : lf - from));
        if (lf == std::string_view::npos) break;
        carried.append(kLineBreakEscape);
        from = lf + 1;
      }
      views_[i] = carried;
    }
    const std::string number = std::to_string(section);
    // Leading zeros give other spellings of the same section: for section 2 the tries are "|2:",
    // "|02:", "|002:" and so on, until every value of the line is carried whole. One prefix serves
    // the whole line, so a single value that clashes changes it for all of them.
    for (std::size_t zeros = 0;; ++zeros) {
      prefix_.assign("|");
      prefix_.append(zeros, '0');
      prefix_.append(number);
      prefix_.push_back(':');
      bool whole = true;
      for (std::size_t i = 0; i < views_.size() && whole; ++i) {
        whole = CarriedWhole(prefix_, views_[i]);
      }
      if (whole) break;
    }
    std::string& out = sink_.Buffer();
    // A record without fields still has to appear as a record, so the bare prefix is written. This
    // happens with --group-by when the file has no column but the group's.
    if (values.empty()) out.append(prefix_);
    // Every field repeats the prefix: section 1 with A = x and B = y becomes "|1:A:x|1:B:y". The
    // names go out unescaped, as they were checked before they came here.
    for (std::size_t i = 0; i < views_.size(); ++i) {
      out.append(prefix_);
      out.append(*names[i]);
      out.push_back(':');
      out.append(views_[i]);
    }
    out.append("\r\n");
    sink_.Wrote();
  }

 private:
  Sink& sink_;
  std::vector<std::string> carried_;
  std::vector<std::string_view> views_;
  std::string prefix_;
};

// name and label differ when the template spells the column in another way. Data lines use name,
// while --group-by and --sum are matched against label, the spelling the user sees in the file.
struct Column {
  std::string name;   // Windows-1251, as written into the data lines
  std::string label;  // the name in the first row, in Windows-1251
  bool symbol = false;
};

// How a file is read, found once before it is converted.
struct Reading {
  SourceEncoding encoding = SourceEncoding::kUnknown;
  char delimiter = 0;
};

std::string SystemReason() {
  return std::strerror(errno);
}

// Closes an input on every way out of a function. It is declared before the CsvInput that reads
// the handle, so it is destroyed after it and the reader never outlives its open file.
class FileCloser {
 public:
  explicit FileCloser(std::FILE* file) : file_(file) {}
  ~FileCloser() {
    if (file_ != nullptr) std::fclose(file_);
  }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;

 private:
  std::FILE* file_;
};

// One CSV file, read row by row.
class CsvInput {
 public:
  CsvInput(const std::string& file, const Reading& reading, const TemplateNames* names)
      : file_(file), reading_(reading), templateNames_(names) {}

  // Opens the file and reads its first row, the column names. False with failure set.
  bool Open(std::FILE* handle, Failure& failure) {
    reader_ = std::make_unique<CsvReader>(handle, reading_.delimiter);
    // A byte order mark would otherwise stand in front of the first column's name and become part
    // of it.
    if (reading_.encoding == SourceEncoding::kUtf8) reader_->SkipByteOrderMark();
    CsvRecord header;
    const CsvStatus status = reader_->Next(header);
    if (status == CsvStatus::kEnd) {
      failure.message = file_ + ": the file has no rows; its first row must name the columns";
      return false;
    }
    if (!Check(status, header, failure)) return false;
    // Counted after Check, which names the row it failed on as row_ + 1. The row of names is
    // therefore row 1 and the first data row is row 2, unless blank lines come between.
    ++row_;
    for (std::size_t i = 0; i < header.size(); ++i) {
      Column column;
      ConversionFailure bad;
      const std::string_view raw = header.Field(i);
      if (!AppendAs1251(raw, reading_.encoding, column.name, bad)) {
        failure.message = Where(header, i, "") + CharacterText(raw, bad);
        return false;
      }
      column.label = column.name;
      if (column.name.empty()) {
        failure.message = Where(header, i, "") + "the column has no name";
        return false;
      }
      ParamNameReading reading = ReadParamName(column.name);
      // The template is asked only about names the engine does not read whole as they are. A
      // column in plain ASCII letters is written unchanged, whether or not the template holds it.
      if (!reading.whole && templateNames_ != nullptr) {
        std::string why;
        if (!NameInTemplate(*templateNames_, column.name, why)) {
          failure.message = Where(header, i, column.label) + why;
          return false;
        }
        // The name may now be the template's spelling, so it is read again; the symbol flag taken
        // below has to belong to the name that is written.
        reading = ReadParamName(column.name);
      }
      if (!reading.whole) {
        failure.message = Where(header, i, column.name) + NotANameText(column.name, reading);
        if (templateNames_ == nullptr && HasLettersBeyondAscii(column.name)) {
          failure.message += "; --template FILE writes the column as that template spells it";
        }
        return false;
      }
      // Names are compared as written, after the template had its say, so two headers that differ
      // in the file are still refused when they end as one parameter. The message then shows the
      // shared name as well.
      for (std::size_t j = 0; j < i; ++j) {
        if (columns_[j].name == column.name) {
          failure.message = Where(header, i, column.label) + "column " + std::to_string(j + 1) +
                            (columns_[j].label == column.label
                                 ? " has the same name"
                                 : " is written under the same name, " + Utf8Of1251(column.name));
          return false;
        }
      }
      column.symbol = reading.symbol;
      columns_.push_back(std::move(column));
    }
    // The pointers are taken only when columns_ is complete, because each push_back could move the
    // columns and leave earlier pointers dangling. They stay valid as long as this object and its
    // columns are left alone.
    for (const Column& column : columns_) names_.push_back(&column.name);
    return true;
  }

  // The next row's cells in Windows-1251 (views into this object, valid until the next call);
  // false at the end, or with failure set.
  bool NextRow(std::vector<std::string_view>& cells, Failure& failure, bool& failed) {
    // The return value alone cannot tell the end of the file from a fault, so callers have to look
    // at failed after the loop before they treat the input as finished.
    failed = false;
    for (;;) {
      const CsvStatus status = reader_->Next(record_);
      if (status == CsvStatus::kEnd) return false;
      if (!Check(status, record_, failure)) {
        failed = true;
        return false;
      }
      ++row_;
      // A blank line between rows is no row, unless a row of one column can be blank.
      if (!(record_.Blank() && columns_.size() > 1)) break;
    }
    // Short and long rows are refused and not padded or cut, so that below a cell's index is
    // always the index of its column.
    if (record_.size() != columns_.size()) {
      failure.message = Location(record_) + ": row " + std::to_string(row_) + " has " +
                        std::to_string(record_.size()) +
                        (record_.size() == 1 ? " cell" : " cells") + ", and the first row names " +
                        std::to_string(columns_.size()) +
                        (columns_.size() == 1 ? " column" : " columns");
      failed = true;
      return false;
    }
    // All cells go into one string, and ends_ keeps where each stops: the cells "ab", "" and "c"
    // give "abc" with the ends 2, 2 and 3. The views are made in a second loop, because appending
    // could move the string under views made earlier.
    converted_.clear();
    ends_.clear();
    for (std::size_t i = 0; i < record_.size(); ++i) {
      ConversionFailure bad;
      const std::string_view raw = record_.Field(i);
      if (!AppendAs1251(raw, reading_.encoding, converted_, bad)) {
        failure.message = Where(record_, i, columns_[i].name) + CharacterText(raw, bad);
        failed = true;
        return false;
      }
      ends_.push_back(converted_.size());
    }
    cells.clear();
    for (std::size_t i = 0; i < ends_.size(); ++i) {
      const std::size_t from = i == 0 ? 0 : ends_[i - 1];
      const std::string_view cell = std::string_view(converted_).substr(from, ends_[i] - from);
      const std::string why = WhyNotCarried(cell, columns_[i].symbol);
      if (!why.empty()) {
        failure.message = Where(record_, i, columns_[i].label) + why;
        failed = true;
        return false;
      }
      cells.push_back(cell);
    }
    return true;
  }

  const std::vector<Column>& Columns() const { return columns_; }
  const std::vector<const std::string*>& Names() const { return names_; }
  std::int64_t Row() const { return row_; }
  std::int64_t Line() const { return record_.line; }
  const std::string& File() const { return file_; }

  // "FILE:LINE: row R, column C (NAME): " for a cell of the current record.
  std::string CellPlace(std::size_t column) const {
    return Where(record_, column, columns_[column].name);
  }

 private:
  // An end of file passes as no fault; both callers have dealt with it before they call. The other
  // states set the message, and only a read failure changes the exit code, the rest being faults
  // of the content. The messages count row_ + 1 because the faulty row has not been added yet.
  bool Check(CsvStatus status, const CsvRecord& record, Failure& failure) const {
    switch (status) {
      case CsvStatus::kRecord:
      case CsvStatus::kEnd:
        return true;
      case CsvStatus::kUnterminatedQuote:
        failure.message = file_ + ":" + std::to_string(reader_->FaultLine()) + ": row " +
                          std::to_string(row_ + 1) +
                          ": the quote that opens a cell here is never closed";
        return false;
      case CsvStatus::kTextAfterQuote:
        failure.message = file_ + ":" + std::to_string(reader_->FaultLine()) + ": row " +
                          std::to_string(row_ + 1) +
                          ": text follows the closing quote of a cell (a quote inside a quoted "
                          "cell is written twice)";
        return false;
      case CsvStatus::kReadFailed:
        failure.message = file_ + ": the file could not be read";
        failure.code = kDataFileError;
        return false;
    }
    (void)record;
    return false;
  }

  std::string Location(const CsvRecord& record) const {
    return file_ + ":" + std::to_string(record.line);
  }

  std::string Where(const CsvRecord& record, std::size_t column, const std::string& name) const {
    std::string text = Location(record) + ": row " + std::to_string(row_) + ", column " +
                       std::to_string(column + 1);
    if (!name.empty()) text += " (" + Utf8Of1251(name) + ")";
    return text + ": ";
  }

  std::string CharacterText(std::string_view raw, const ConversionFailure& bad) const {
    // With a code point the text was decoded and the character lacks a place in Windows-1251.
    // Without one the bytes themselves do not fit the encoding, and the message shows the byte at
    // the failure's offset in the cell.
    if (bad.codePoint >= 0) {
      return "the character " + CodePointText(bad.codePoint) + " has no Windows-1251 form";
    }
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02X",
                  static_cast<unsigned>(static_cast<unsigned char>(raw[bad.offset])));
    return std::string("the byte ") + byte + " is no " +
           std::string(EncodingName(reading_.encoding)) + " text" +
           (reading_.encoding == SourceEncoding::kUtf8 ? "; give --from 1251 or --from 866 if "
                                                         "the file is in that code page"
                                                       : "");
  }

  std::string file_;
  Reading reading_;
  const TemplateNames* templateNames_;
  std::unique_ptr<CsvReader> reader_;
  std::vector<Column> columns_;
  std::vector<const std::string*> names_;
  CsvRecord record_;
  std::string converted_;
  std::vector<std::size_t> ends_;
  std::int64_t row_ = 0;  // rows read, the first row included
};

// Holds what a run needs beyond the request: the template's names, how each file is read, and the
// converted --param values. It refers to the request and does not copy it, so the request has to
// outlive it. Prepare fills these members once and Write only reads them, which lets Write run a
// second time when the spool was lost.
class Conversion {
 public:
  explicit Conversion(const DataRequest& request) : request_(request) {}

  // Finds how every input is read; false with failure set.
  bool Prepare(Failure& failure) {
    // The template comes first, since the --param names below may have to be looked up in it.
    if (!request_.templateFile.empty() && !LoadTemplate(failure)) return false;
    std::vector<std::string> files;
    if (!request_.headFile.empty()) files.push_back(request_.headFile);
    for (const DataInput& input : request_.inputs) files.push_back(input.file);
    for (const std::string& file : files) {
      // A file given twice, say under two sections, is examined once. The key is the name as
      // typed, and WriteHead and WriteInput look it up with at, so each file they open has to pass
      // through this loop.
      if (readings_.count(file) != 0) continue;
      Reading reading;
      if (!Detect(file, reading, failure)) return false;
      readings_[file] = reading;
    }
    for (const auto& [name, value] : request_.params) {
      std::string name1251;
      std::string value1251;
      std::string reason;
      // The name and the value are converted apart, so one may be read as UTF-8 and the other as
      // Windows-1251. Line breaks are made single LFs first, the form WhyNotCarried and LineWriter
      // expect.
      if (!CommandLineTo1251(name, name1251, reason) ||
          !CommandLineTo1251(OneLfPerBreak(value), value1251, reason)) {
        failure.message = "--param " + name + ": " + reason;
        return false;
      }
      ParamNameReading reading = ReadParamName(name1251);
      if (!reading.whole && templateNames_) {
        std::string why;
        if (!NameInTemplate(*templateNames_, name1251, why)) {
          failure.message = "--param " + name + ": " + why;
          return false;
        }
        reading = ReadParamName(name1251);
      }
      if (!reading.whole) {
        failure.message = "--param " + name +
                          ": this is not a name a template can hold: a template's parameter "
                          "name is made of the ASCII letters, digits and _";
        if (!templateNames_ && HasLettersBeyondAscii(name1251)) {
          failure.message += "; --template FILE writes it as that template spells it";
        }
        return false;
      }
      const std::string why = WhyNotCarried(value1251, reading.symbol);
      if (!why.empty()) {
        failure.message = "--param " + name + ": " + why;
        return false;
      }
      params_.emplace_back(std::move(name1251), std::move(value1251));
    }
    return true;
  }

  // Writes the whole data file to sink (which may only count); false with failure set.
  bool Write(Sink& sink, Failure& failure) {
    LineWriter writer(sink);
    std::vector<const std::string*> names(1);
    std::vector<std::string_view> values(1);
    // Each parameter gets a line of its own in section 0, before any record: A = x becomes
    // "|0:A:x". The two one-element vectors are reused for all of them.
    for (const auto& [name, value] : params_) {
      names[0] = &name;
      values[0] = value;
      writer.Write(0, names, values);
    }
    if (!request_.headFile.empty() && !WriteHead(writer, failure)) return false;
    for (const DataInput& input : request_.inputs) {
      if (!WriteInput(input, writer, failure)) return false;
    }
    return true;
  }

 private:
  const TemplateNames* TemplateNamesOrNull() const { return templateNames_.get(); }

  bool LoadTemplate(Failure& failure) {
    std::FILE* handle = nullptr;
    if (!OpenInput(request_.templateFile, handle, failure)) return false;
    FileCloser closer(handle);
    std::string text;
    std::vector<char> block(kOutputBlock);
    for (std::size_t got; (got = std::fread(block.data(), 1, block.size(), handle)) > 0;) {
      text.append(block.data(), got);
    }
    if (std::ferror(handle) != 0) {
      failure.message = request_.templateFile + ": the file could not be read";
      failure.code = kDataFileError;
      return false;
    }
    // The names are loaded into a separate object and kept only on success, so that templateNames_
    // is either null or fully loaded.
    auto names = std::make_unique<TemplateNames>();
    std::string reason;
    if (!names->Load(std::move(text), reason)) {
      failure.message = request_.templateFile + ": " + reason;
      return false;
    }
    templateNames_ = std::move(names);
    return true;
  }

  bool Detect(const std::string& file, Reading& reading, Failure& failure) {
    std::FILE* handle = nullptr;
    if (!OpenInput(file, handle, failure)) return false;
    FileCloser closer(handle);
    // An encoding given with --from is taken as it is, and the file is not scanned; a wrong one
    // shows later, when a cell fails to convert.
    reading.encoding = request_.from;
    if (reading.encoding == SourceEncoding::kUnknown) {
      EncodingDetector detector;
      // The whole file is fed to the detector and not just its start, because the bytes that
      // decide may come first in a late row.
      std::vector<char> block(kOutputBlock);
      for (std::size_t got; (got = std::fread(block.data(), 1, block.size(), handle)) > 0;) {
        detector.Feed(block.data(), got);
      }
      if (std::ferror(handle) != 0) {
        failure.message = file + ": the file could not be read";
        failure.code = kDataFileError;
        return false;
      }
      std::string reason;
      reading.encoding = detector.Result(reason);
      if (reading.encoding == SourceEncoding::kUnknown) {
        failure.message = file + ": the encoding cannot be told: " + reason +
                          "; give --from utf-8, --from 1251 or --from 866";
        return false;
      }
      // The scan has read to the end; the first row has to be taken from the start again.
      std::rewind(handle);
    }
    reading.delimiter = request_.delimiter;
    if (reading.delimiter == 0) {
      std::string header = FirstRecordText(handle);
      // The mark is no part of the first row's text and is removed before the delimiters are
      // looked for, as Open skips it before it reads the names.
      if (reading.encoding == SourceEncoding::kUtf8 && header.starts_with(kUtf8ByteOrderMark)) {
        header.erase(0, kUtf8ByteOrderMark.size());
      }
      reading.delimiter = DetectDelimiter(header);
      // A result of 0 means that no delimiter wins. Guessing could merge or split columns without
      // notice, so the user is asked to choose.
      if (reading.delimiter == 0) {
        failure.message = file +
                          ":1: the first row holds as many of two of ',', ';' and tab; give "
                          "--delimiter";
        return false;
      }
    }
    return true;
  }

  bool WriteHead(LineWriter& writer, Failure& failure) {
    std::FILE* handle = nullptr;
    if (!OpenInput(request_.headFile, handle, failure)) return false;
    FileCloser closer(handle);
    CsvInput input(request_.headFile, readings_.at(request_.headFile), TemplateNamesOrNull());
    if (!input.Open(handle, failure)) return false;
    std::vector<std::string_view> cells;
    bool failed = false;
    if (!input.NextRow(cells, failure, failed)) {
      if (!failed) {
        failure.message = request_.headFile +
                          ": --head takes a file of one row under the row "
                          "of names, and this one has none";
      }
      return false;
    }
    // The cells are views that the next NextRow call invalidates, and that call is needed to see
    // whether a second row follows; hence the copies.
    const std::vector<std::string> kept(cells.begin(), cells.end());
    std::vector<std::string_view> more;
    // A second row is refused before anything is written, and a fault met while looking for it is
    // reported in its own words by the test of failed below.
    if (input.NextRow(more, failure, failed)) {
      failure.message = input.File() + ":" + std::to_string(input.Line()) + ": row " +
                        std::to_string(input.Row()) +
                        ": --head takes a file of one row under the row of names";
      return false;
    }
    if (failed) return false;
    std::vector<const std::string*> names(1);
    std::vector<std::string_view> values(1);
    // The head's cells become section 0 lines, one for each column, just like --param values.
    for (std::size_t i = 0; i < kept.size(); ++i) {
      names[0] = input.Names()[i];
      values[0] = kept[i];
      writer.Write(0, names, values);
    }
    return true;
  }

  bool OpenInput(const std::string& file, std::FILE*& handle, Failure& failure) {
    // Every input is read more than once (its encoding, its first row, a check before standard
    // output is written), which a pipe cannot give.
    std::error_code error;
    // A name that does not exist passes this test, so that fopen fails on it and gives the
    // system's reason.
    if (fs::exists(file, error) && !fs::is_regular_file(file, error)) {
      failure.message = file + ": not a plain file (a pipe or a device?): save the CSV to a file";
      failure.code = kDataFileError;
      return false;
    }
    handle = std::fopen(file.c_str(), "rb");
    if (handle == nullptr) {
      failure.message = file + ": cannot open: " + SystemReason();
      failure.code = kDataFileError;
      return false;
    }
    return true;
  }

  // The index of the column named name (as given on the command line), or false.
  bool FindColumn(const CsvInput& input, const std::string& name, const char* option,
                  std::size_t& index, Failure& failure) {
    std::string name1251;
    std::string reason;
    // A name that cannot be converted is not reported as such: no label could equal it, so it ends
    // in the same message as a column that is not there.
    if (CommandLineTo1251(name, name1251, reason)) {
      for (std::size_t i = 0; i < input.Columns().size(); ++i) {
        if (input.Columns()[i].label == name1251) {
          index = i;
          return true;
        }
      }
    }
    failure.message =
        input.File() + ":1: " + option + " " + name + ": the first row names no " + "such column";
    return false;
  }

  bool WriteInput(const DataInput& dataInput, LineWriter& writer, Failure& failure) {
    std::FILE* handle = nullptr;
    if (!OpenInput(dataInput.file, handle, failure)) return false;
    FileCloser closer(handle);
    CsvInput input(dataInput.file, readings_.at(dataInput.file), TemplateNamesOrNull());
    if (!input.Open(handle, failure)) return false;
    std::vector<std::string_view> cells;
    bool failed = false;
    if (request_.groupBy.empty()) {
      while (input.NextRow(cells, failure, failed))
        writer.Write(dataInput.section, input.Names(), cells);
      return !failed;
    }
    // Grouped rows go to fixed sections, so the section of the input plays no part on this path;
    // ParseDataArguments refuses --section together with --group-by.
    return WriteGroups(input, writer, failure);
  }

  // A column's style is that of all its values, so that every group's total has the column's
  // places, not only those of the rows before it: a first reading learns it. Faults are left to
  // the reading that writes, which meets them in the order of the rows.
  bool LearnStyles(const std::string& file, const std::vector<std::size_t>& sumColumns,
                   std::vector<DecimalSum>& totals, Failure& failure) {
    std::FILE* handle = nullptr;
    if (!OpenInput(file, handle, failure)) return false;
    FileCloser closer(handle);
    CsvInput input(file, readings_.at(file), TemplateNamesOrNull());
    Failure ignored;
    // A fault in the first row counts as success here; only a file that cannot be opened stops the
    // run at this point.
    if (!input.Open(handle, ignored)) return true;
    std::vector<std::string_view> cells;
    bool failed = false;
    std::string reason;
    while (input.NextRow(cells, ignored, failed)) {
      // What Add returns is ignored for the same reason: a cell that is no number is met again by
      // the pass that writes, which can name its row and column.
      for (std::size_t i = 0; i < sumColumns.size(); ++i)
        totals[i].Add(cells[sumColumns[i]], reason);
    }
    // The sums of this pass are dropped before the real adding starts. The scheme rests on Reset
    // leaving the learned style in place.
    for (DecimalSum& total : totals) total.Reset();
    return true;
  }

  // Writes one group after another while reading, with only the current group's key and totals in
  // memory besides the list of keys seen. Rows with the keys A, A, B write the sections 1, 2, 2,
  // 3, 1, 2, 3. A file without data rows writes nothing, since no group is ever opened.
  bool WriteGroups(CsvInput& input, LineWriter& writer, Failure& failure) {
    std::size_t groupColumn = 0;
    if (!FindColumn(input, request_.groupBy, "--group-by", groupColumn, failure)) return false;
    std::vector<std::size_t> sumColumns;
    for (const std::string& sum : request_.sums) {
      std::size_t column = 0;
      if (!FindColumn(input, sum, "--sum", column, failure)) return false;
      // The group's column is already a field of the closing record, and its total would be a
      // second field of the same name.
      if (column == groupColumn) {
        failure.message = input.File() + ":1: --sum " + sum + ": this is the --group-by column";
        return false;
      }
      sumColumns.push_back(column);
    }
    std::vector<DecimalSum> totals(sumColumns.size());
    if (!sumColumns.empty() && !LearnStyles(input.File(), sumColumns, totals, failure)) {
      return false;
    }
    // Every group's first row, so that rows of one group apart from each other are refused
    // rather than written as two groups with two partial totals.
    std::unordered_map<std::string, std::int64_t> seen;
    std::string current;
    // Needed apart from current, which starts out empty: a first group whose key is an empty cell
    // would otherwise look as if it were already open.
    bool open = false;
    std::vector<const std::string*> bandNames;
    std::vector<std::string_view> bandValues;
    // Writes the closing record from current and totals, so it has to run before either is changed
    // for the next group.
    const auto closeGroup = [&] {
      bandNames.assign(1, input.Names()[groupColumn]);
      bandValues.assign(1, current);
      std::vector<std::string> texts;
      // The texts have to outlive the views in bandValues. All of them are stored before the first
      // view is taken, so no later growth can move them.
      texts.reserve(totals.size());
      for (std::size_t i = 0; i < totals.size(); ++i) {
        texts.push_back(totals[i].Text());
        bandNames.push_back(input.Names()[sumColumns[i]]);
      }
      for (const std::string& text : texts) bandValues.push_back(text);
      writer.Write(kTotalSection, bandNames, bandValues);
    };
    std::vector<std::string_view> cells;
    std::vector<const std::string*> rowNames;
    std::vector<std::string_view> rowValues;
    bool failed = false;
    while (input.NextRow(cells, failure, failed)) {
      const std::string_view key = cells[groupColumn];
      if (!open || key != current) {
        // The order matters: the old group is closed while current and totals are still its own,
        // and only then does the new key replace them.
        if (open) closeGroup();
        const auto [at, added] = seen.emplace(std::string(key), input.Row());
        // With the keys A, B, A in rows 2 to 4, the third data row finds A already listed and is
        // refused with "this group began at row 2". The closing record of B has been written by
        // then, but the failure keeps the output from being put in place or copied out.
        if (!added) {
          failure.message = input.CellPlace(groupColumn) + "this group began at row " +
                            std::to_string(at->second) +
                            " and other rows came between: sort the rows by this column";
          return false;
        }
        current.assign(key);
        open = true;
        // Each group starts from zero. Doing this when a group opens, not when one closes, keeps
        // the reset next to the other state that changes with the key.
        for (DecimalSum& total : totals) total.Reset();
        bandNames.assign(1, input.Names()[groupColumn]);
        bandValues.assign(1, current);
        writer.Write(kGroupSection, bandNames, bandValues);
      }
      for (std::size_t i = 0; i < sumColumns.size(); ++i) {
        std::string reason;
        // Add is the check for numbers: its reason is put behind the cell's place, and the run
        // stops at the first cell it refuses.
        if (!totals[i].Add(cells[sumColumns[i]], reason)) {
          failure.message = input.CellPlace(sumColumns[i]) + reason;
          return false;
        }
      }
      // The group's value is in its opening and closing records, not repeated in every row.
      rowNames.clear();
      rowValues.clear();
      for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i == groupColumn) continue;
        rowNames.push_back(input.Names()[i]);
        rowValues.push_back(cells[i]);
      }
      writer.Write(kRowSection, rowNames, rowValues);
    }
    // After a fault the open group is left without its closing record, as a partial total must not
    // look like a finished one.
    if (failed) return false;
    // No later key comes to close the last group, so it is closed at the end of the rows.
    if (open) closeGroup();
    return true;
  }

  const DataRequest& request_;
  std::unique_ptr<const TemplateNames> templateNames_;
  std::unordered_map<std::string, Reading> readings_;
  std::vector<std::pair<std::string, std::string>> params_;  // Windows-1251
};

// Finds one file under two names, such as a relative and an absolute path or a link. An error, as
// when the output does not exist yet, counts as different files.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error) && !error;
}

// Writes the data file to a temporary file beside file and renames it into place.
bool WriteReplacing(const std::string& name, Conversion& conversion, Failure& failure) {
  std::error_code error;
  const fs::path file =
      fs::is_symlink(name, error) ? fs::weakly_canonical(name, error) : fs::path(name);
  const auto refuse = [&](const std::string& reason) {
    failure.message = name + ": " + reason + "; nothing was written";
    failure.code = kDataFileError;
    return false;
  };
  // The checks up to the temporary file run before any row is read for writing, so an output that
  // cannot be replaced is reported without converting the input.
  if (fs::is_directory(file, error)) return refuse("it is a folder");
  const fs::path folder = file.parent_path();
  // A bare file name has an empty parent path, which stands for the current folder and needs no
  // check.
  if (!folder.empty() && !fs::is_directory(folder, error)) {
    return refuse("the folder " + folder.string() + " does not exist");
  }
  const bool replacing = fs::exists(file, error);
  if (replacing && !fs::is_regular_file(file, error)) return refuse("it is not a plain file");
  // A rename would replace a file its owner made read-only.
  if (replacing) {
    // Append mode tests the right to write without cutting the file; "wb" here would empty it
    // before the new contents are known to be good.
    std::FILE* probe = std::fopen(file.string().c_str(), "ab");
    if (probe == nullptr) return refuse("the file cannot be written (is it read-only?)");
    std::fclose(probe);
  }
  std::string temporary;
  for (int n = 0; n < 100; ++n) {
    temporary = file.string() + ".data" + std::to_string(n) + ".tmp";
    // symlink_status looks at the name itself, so a link that leads nowhere also counts as taken
    // and is not written through. Up to 100 names are tried, from ".data0.tmp" to ".data99.tmp".
    if (!fs::exists(fs::symlink_status(temporary, error))) break;
    temporary.clear();
  }
  if (temporary.empty()) return refuse("no free name for the temporary file beside it");
  std::FILE* out = std::fopen(temporary.c_str(), "wb");
  if (out == nullptr) return refuse("no new file can be created in its folder");
  Sink sink(out);
  const bool written = conversion.Write(sink, failure);
  const bool flushed = written && sink.Flush();
  // The file is closed whatever happened before. Some write errors only show when the file is
  // closed, so the result counts as much as that of the flush.
  const bool closed = std::fclose(out) == 0;
  if (!written || !flushed || !closed) {
    fs::remove(temporary, error);
    // When the conversion itself failed, failure already holds its message and code, which refuse
    // would overwrite; only a failed write gets the text about the disk.
    if (written) return refuse("the write failed (disk full?)");
    return false;
  }
  // The temporary file was made with default permissions, and after the rename it stands in for
  // the old file, so it takes over the old one's first. A failure here is not fatal: error is set
  // anew by the rename.
  if (replacing) fs::permissions(temporary, fs::status(file, error).permissions(), error);
  // Only this step touches the name the user gave. Until it succeeds the old file is there with
  // its old contents, and a failure just removes the temporary file.
  fs::rename(temporary, file, error);
  if (error) {
    fs::remove(temporary, error);
    return refuse("the file cannot be replaced");
  }
  return true;
}

// Standard output cannot be taken back, so nothing goes out before every input has been read
// and accepted. The data file is made once into a spool and copied out; only when no spool can
// hold it (no temporary file can be made or written, as on a full disk) is the input read
// twice: checked first, then converted again straight to standard output. Both give the same
// bytes.
bool WriteStandardOutput(Conversion& conversion, std::FILE* standardOutput, std::size_t spoolMemory,
                         std::FILE* (*openScratch)(), Failure& failure) {
  const auto writeFailed = [&] {
    failure.message = "the data file could not be written to standard output";
    failure.code = kDataFileError;
    return false;
  };
  Sink spool(spoolMemory, openScratch);
  // A refused input ends the run here, while standard output has received nothing.
  if (!conversion.Write(spool, failure)) return false;
  if (spool.Kept()) return spool.CopyTo(standardOutput) || writeFailed();
  Sink sink(standardOutput);
  // The spool's pass has already accepted the same input, so this one is expected to succeed. A
  // failure can still come, for instance when a file changed in between, and is then reported
  // after part of the output has gone out.
  if (!conversion.Write(sink, failure)) return false;
  return sink.Flush() || writeFailed();
}

bool ParseSection(const std::string& text, std::int32_t& section) {
  // Three digits at most keep n within 999, so the sum below cannot overflow. Leading zeros are
  // allowed within that length: "007" gives 7. "000" passes the loop and is refused by the range
  // check.
  if (text.empty() || text.size() > 3) return false;
  std::int32_t n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > kMaxFieldNumber) return false;
  section = n;
  return true;
}

}  // namespace

bool ParseDataArguments(const std::vector<std::string>& arguments, DataRequest& request,
                        std::string& reason) {
  // The section in force while the arguments are read from left to right: each file takes the
  // value at its place. For "a.csv --section 2 b.csv c.csv", a.csv gets 1 and the other two get 2.
  std::int32_t section = 1;
  bool sectionGiven = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Takes the next argument as the value and steps over it, whatever it looks like, so a value
    // may begin with a dash. The name argument still refers to the option itself, which the
    // messages rely on.
    const auto value = [&](std::string& out) {
      if (i + 1 >= arguments.size()) {
        reason = argument + " needs a value";
        return false;
      }
      out = arguments[++i];
      return true;
    };
    std::string text;
    if (argument == "--section") {
      if (!value(text)) return false;
      if (!ParseSection(text, section)) {
        reason = "--section " + text + ": a section is a number from 1 to 999";
        return false;
      }
      sectionGiven = true;
    } else if (argument == "--from") {
      if (!value(text)) return false;
      request.from = EncodingFromName(text);
      if (request.from == SourceEncoding::kUnknown) {
        reason = "--from " + text + ": give utf-8, 1251 or 866";
        return false;
      }
    } else if (argument == "--delimiter") {
      if (!value(text)) return false;
      if (text == "tab" || text == "\t") {
        request.delimiter = '\t';
      } else if (text == "," || text == ";") {
        request.delimiter = text[0];
      } else {
        reason = "--delimiter " + text + ": give ',', ';' or tab";
        return false;
      }
    } else if (argument == "--param") {
      if (!value(text)) return false;
      // The first equals sign divides the two, so the value may hold more of them: "A=b=c" sets A
      // to "b=c", and "A=" gives an empty value. A text that begins with the sign has no name and
      // is refused.
      const std::size_t equals = text.find('=');
      if (equals == std::string::npos || equals == 0) {
        reason = "--param " + text + ": give NAME=VALUE";
        return false;
      }
      request.params.emplace_back(text.substr(0, equals), text.substr(equals + 1));
    } else if (argument == "--template") {
      if (!value(request.templateFile)) return false;
      if (request.templateFile.empty()) {
        reason = "--template needs a file name";
        return false;
      }
    } else if (argument == "--head") {
      if (!value(request.headFile)) return false;
    } else if (argument == "--group-by") {
      if (!value(request.groupBy)) return false;
    } else if (argument == "--sum") {
      if (!value(text)) return false;
      request.sums.push_back(text);
    } else if (argument == "-o" || argument == "--output") {
      if (!value(request.output)) return false;
      if (request.output.empty()) {
        reason = argument + " needs a file name";
        return false;
      }
    } else if (argument == "-") {
      reason = "standard input is not read: give the CSV file's name";
      return false;
    } else if (argument.size() > 1 && argument[0] == '-') {
      reason = "unknown option " + argument;
      return false;
    } else {
      request.inputs.push_back({argument, section});
    }
  }
  if (request.inputs.empty()) {
    reason = "no CSV file given";
    return false;
  }
  // The rules that join several options are checked after the loop, so the order in which the
  // options were given does not matter.
  if (!request.sums.empty() && request.groupBy.empty()) {
    reason = "--sum needs --group-by";
    return false;
  }
  if (!request.groupBy.empty() && (request.inputs.size() != 1 || sectionGiven)) {
    reason = "--group-by takes one CSV file and writes sections 1, 2 and 3 itself";
    return false;
  }
  return true;
}

int RunDataForTesting(const DataRequest& request, std::FILE* standardOutput, std::ostream& messages,
                      std::size_t spoolMemory, std::FILE* (*openScratch)()) {
  Failure failure;
  const auto fail = [&] {
    messages << "brindale-data: " << failure.message << "\n";
    return failure.code;
  };
  if (!request.output.empty()) {
    std::vector<std::string> inputs;
    if (!request.headFile.empty()) inputs.push_back(request.headFile);
    for (const DataInput& input : request.inputs) inputs.push_back(input.file);
    for (const std::string& input : inputs) {
      // Equal names are compared first, since SameFile answers false for a file that does not
      // exist. The check stands before Prepare so that a clash is reported before any input is
      // read.
      if (input == request.output || SameFile(input, request.output)) {
        failure.message = request.output + ": this is an input file; nothing was written";
        failure.code = kDataFileError;
        return fail();
      }
    }
  }
  Conversion conversion(request);
  if (!conversion.Prepare(failure)) return fail();
  if (!request.output.empty()) {
    return WriteReplacing(request.output, conversion, failure) ? kDataDone : fail();
  }
  return WriteStandardOutput(conversion, standardOutput, spoolMemory, openScratch, failure)
             ? kDataDone
             : fail();
}

int RunData(const DataRequest& request, std::FILE* standardOutput, std::ostream& messages) {
  // The test entry takes the spool's memory limit and the scratch file opener as arguments, which
  // lets a caller force the spill and the lost spool with little data; here they get their normal
  // values.
  return RunDataForTesting(request, standardOutput, messages, kOutputBlock, OpenScratchFile);
}

}  // namespace brindale
