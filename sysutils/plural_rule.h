// A gettext catalogue's plural rule ("nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : ...);"):
// the C expression of n that picks which of a translation's forms a count takes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace tamwick {

class PluralRule {
 public:
  // English's: one form for 1, another for every other count.
  PluralRule();
  ~PluralRule();
  PluralRule(PluralRule&&) noexcept;
  PluralRule& operator=(PluralRule&&) noexcept;

  // The rule of a catalogue header's "Plural-Forms:" value; nothing when it does not parse.
  static std::optional<PluralRule> Parse(std::string_view forms);

  int Forms() const { return forms_; }
  // The form for `n`, 0 to Forms() - 1 (a rule that answers outside that gives 0).
  int FormFor(std::uint64_t n) const;

  struct Node;

 private:
  int forms_ = 2;
  std::unique_ptr<Node> expression_;
};

}  // namespace tamwick
