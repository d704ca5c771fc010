/*
 * Splits CSV bytes into records with a small state machine, and picks a delimiter from a header's
 * text. Next takes bytes from a block buffer that Fill reloads; its state outlives a reload, so a
 * field, a doubled quote or a CR LF may straddle two blocks. FirstRecordText and DetectDelimiter
 * need no reader: the text from the first suits the second, whose answer suits the constructor
 * unless it is 0.
 */
#include "app/data/csv_reader.h"

#include <array>

#include "app/data/text_encoding.h"

namespace brindale {
namespace {

constexpr std::size_t kBlockSize = 1 << 20;

}  // namespace

CsvReader::CsvReader(std::FILE* file, char delimiter)
    : file_(file), delimiter_(delimiter), buffer_(kBlockSize) {}

bool CsvReader::Fill() {
  if (atEnd_) return false;
  pos_ = 0;
  end_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
  // The error flag is looked at only once fread gives nothing, so bytes that came before a failure
  // are still parsed.
  if (end_ == 0) {
    atEnd_ = true;
    readFailed_ = std::ferror(file_) != 0;
    return false;
  }
  return true;
}

// Must run before the first Next, while pos_ is still at the start of the file; otherwise the mark
// becomes part of the first field.
void CsvReader::SkipByteOrderMark() {
  if (pos_ == end_ && !Fill()) return;
  if (std::string_view(buffer_.data() + pos_, end_ - pos_).starts_with(kUtf8ByteOrderMark)) {
    pos_ += kUtf8ByteOrderMark.size();
  }
}

CsvStatus CsvReader::Next(CsvRecord& record) {
  // Clearing ends the life of views that Field gave for the previous record. As an example,
  // a,"b""c" leaves bytes ab"c, ends 1 and 4, quoted false and true.
  record.bytes.clear();
  record.ends.clear();
  record.quoted.clear();
  enum class State { kFieldStart, kUnquoted, kQuoted, kAfterQuote };
  State state = State::kFieldStart;
  bool quoted = false;
  bool started = false;
  // A CR just read, whose LF (if it follows) belongs to the same line break.
  bool afterCr = false;
  std::int64_t quoteLine = 0;
  const char delimiter = delimiter_;
  const auto endField = [&] {
    record.ends.push_back(record.bytes.size());
    record.quoted.push_back(quoted);
    quoted = false;
  };
  for (;;) {
    if (pos_ == end_ && !Fill()) {
      if (readFailed_) return CsvStatus::kReadFailed;
      // No byte of a new record was seen, so a final line break adds no blank record. A last line
      // without a break still comes out below, and one ending in a delimiter gets its empty last
      // field.
      if (!started) return CsvStatus::kEnd;
      if (state == State::kQuoted) {
        faultLine_ = quoteLine;
        return CsvStatus::kUnterminatedQuote;
      }
      endField();
      return CsvStatus::kRecord;
    }
    const char* const data = buffer_.data();
    const char* p = data + pos_;
    const char* const end = data + end_;
    // Comes before started is set, so the LF of a CR LF neither begins a record nor counts as a
    // line.
    if (afterCr_) {
      afterCr_ = false;
      if (*p == '\n') {
        ++pos_;
        continue;
      }
    }
    if (afterCr) {
      afterCr = false;
      if (*p == '\n') {
        ++pos_;
        continue;
      }
    }
    if (!started) {
      started = true;
      record.line = line_;
    }
    switch (state) {
      case State::kFieldStart:
        if (*p == '"') {
          quoted = true;
          quoteLine = line_;
          state = State::kQuoted;
          ++pos_;
          continue;
        }
        state = State::kUnquoted;
        [[fallthrough]];
      case State::kUnquoted: {
        const char* q = p;
        while (q != end && *q != delimiter && *q != '\n' && *q != '\r') ++q;
        record.bytes.append(p, static_cast<std::size_t>(q - p));
        pos_ = static_cast<std::size_t>(q - data);
        // The block ran out inside the field: the state stays, and the next block's bytes are
        // appended to the same field.
        if (q == end) continue;
        endField();
        ++pos_;
        if (*q == delimiter) {
          state = State::kFieldStart;
          continue;
        }
        ++line_;
        afterCr_ = *q == '\r';
        return CsvStatus::kRecord;
      }
      case State::kQuoted: {
        const char* q = p;
        while (q != end && *q != '"' && *q != '\n' && *q != '\r') ++q;
        record.bytes.append(p, static_cast<std::size_t>(q - p));
        pos_ = static_cast<std::size_t>(q - data);
        if (q == end) continue;
        ++pos_;
        if (*q == '"') {
          state = State::kAfterQuote;
        } else {
          record.bytes.push_back('\n');
          ++line_;
          afterCr = *q == '\r';
        }
        continue;
      }
      // Only the byte after a quote tells a doubled quote from a closing one.
      case State::kAfterQuote:
        if (*p == '"') {
          record.bytes.push_back('"');
          state = State::kQuoted;
          ++pos_;
          continue;
        }
        if (*p == delimiter) {
          endField();
          state = State::kFieldStart;
          ++pos_;
          continue;
        }
        if (*p == '\n' || *p == '\r') {
          endField();
          ++pos_;
          ++line_;
          afterCr_ = *p == '\r';
          return CsvStatus::kRecord;
        }
        faultLine_ = line_;
        return CsvStatus::kTextAfterQuote;
    }
  }
}

char DetectDelimiter(std::string_view header) {
  std::array<std::size_t, 3> counts{};
  constexpr std::array<char, 3> kCandidates = {',', ';', '\t'};
  bool inQuotes = false;
  for (const char c : header) {
    // A doubled quote flips the flag twice and so changes nothing.
    if (c == '"') inQuotes = !inQuotes;
    if (inQuotes) continue;
    for (std::size_t i = 0; i < kCandidates.size(); ++i) {
      if (c == kCandidates[i]) ++counts[i];
    }
  }
  std::size_t best = 0;
  for (std::size_t i = 1; i < counts.size(); ++i) {
    if (counts[i] > counts[best]) best = i;
  }
  if (counts[best] == 0) return ',';
  // A tie for the highest count gives no answer: a;b;c,d yields ';' by 2 to 1, but a,b;c yields 0.
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (i != best && counts[i] == counts[best]) return 0;
  }
  return kCandidates[best];
}

std::string FirstRecordText(std::FILE* file) {
  std::string text;
  bool inQuotes = false;
  // An int keeps the byte 0xFF apart from EOF. The loop also consumes the line break, so the file
  // must be repositioned before a reader can see this record.
  for (int c; (c = std::fgetc(file)) != EOF;) {
    if (c == '"') inQuotes = !inQuotes;
    if (!inQuotes && (c == '\n' || c == '\r')) break;
    text.push_back(static_cast<char>(c));
  }
  return text;
}

}  // namespace brindale
