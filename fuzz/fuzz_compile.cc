// Template preparation and the directive compiler on arbitrary bytes. The first byte picks the
// mode (its low bit: RTF or plain), the rest is the template. Small inputs are also compiled by
// the plain reference compiler, and any difference in code, text, delimiter or registered fonts
// aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/directive_compiler.h"
#include "engine/template_prep.h"
#include "platform/fake_platform.h"
#include "tests/support/bytes.h"
#include "tests/support/reference_compiler.h"

namespace {

// The pass is linear, but a template of a few kilobytes already reaches every rule (the longest
// is the 4096-byte name cut); larger inputs only slow the fuzzer down.
constexpr std::size_t kMaxInput = 64 * 1024;
// The reference rebuilds the text after every directive, so it is quadratic: keep it to inputs
// where a run still takes well under a millisecond.
constexpr std::size_t kMaxReferenceInput = 2048;
// Far more directives than a 2 KB template can hold without looping; reaching it means the
// reference would not end, which is itself a finding.
constexpr std::size_t kReferenceDirectiveCap = 200000;

[[noreturn]] void Fail(const char* what, const std::string& engine, const std::string& reference) {
  std::fprintf(stderr, "compiler and reference differ in %s\nengine:    %s\nreference: %s\n", what,
               brindale::ShowMarkers(engine).c_str(), brindale::ShowMarkers(reference).c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > kMaxInput) return 0;
  const bool forceRtf = (data[0] & 1) != 0;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

  brindale::FakePlatform fake;
  std::string delimiter = "#";
  bool rtfMode = false;
  brindale::PrepareTemplate(text, delimiter, rtfMode);
  // The mode is also decided by the first byte, so that RTF rules run on texts without the
  // signature; the compiler takes the mode as given.
  rtfMode = rtfMode || forceRtf;

  std::string engineText = text;
  const brindale::EngineError code =
      brindale::CompileDirectives(engineText, rtfMode, delimiter, fake);
  if (code != brindale::kOk && code != brindale::kErrStructure) std::abort();

  if (size <= kMaxReferenceInput) {
    brindale::FakePlatform referenceFake;
    std::string referenceText = text;
    std::string referenceDelimiter = "#";
    const brindale::EngineError referenceCode = brindale::ReferenceCompileDirectives(
        referenceText, rtfMode, referenceDelimiter, referenceFake, kReferenceDirectiveCap);
    if (referenceCode != code)
      Fail("result code", std::to_string(code), std::to_string(referenceCode));
    if (referenceText != engineText) Fail("text", engineText, referenceText);
    if (referenceDelimiter != delimiter) Fail("delimiter", delimiter, referenceDelimiter);
    if (referenceFake.fonts != fake.fonts) {
      Fail("fonts", std::to_string(fake.fonts.size()), std::to_string(referenceFake.fonts.size()));
    }
  }
  return 0;
}
