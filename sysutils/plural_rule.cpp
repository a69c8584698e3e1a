/*
 * Turns the C expression of a gettext plural rule into a tree once, then evaluates that tree for a
 * given count. Parse cuts the two fields out of the header value, Parser builds the nodes by
 * recursive descent, and FormFor walks them and maps the result to a form index. A null node
 * pointer stands for a syntax error and travels up through the parsing methods to Parse, which
 * then gives no rule.
 */
#include "sysutils/plural_rule.h"

#include <cctype>
#include <string>
#include <utility>

namespace tamwick {

// The expression as a tree: a number, n, or an operator over one to three operands.
struct PluralRule::Node {
  enum class Kind { kNumber, kN, kNot, kBinary, kChoice } kind = Kind::kNumber;
  std::uint64_t number = 0;
  std::string op;
  // kNot uses a alone, kBinary a and b, kChoice all three with a as the condition. Each node owns
  // its operands, so dropping the root frees the tree.
  std::unique_ptr<Node> a, b, c;

  std::uint64_t Eval(std::uint64_t n) const {
    switch (kind) {
      case Kind::kNumber:
        return number;
      case Kind::kN:
        return n;
      case Kind::kNot:
        return a->Eval(n) == 0;
      case Kind::kChoice:
        return a->Eval(n) != 0 ? b->Eval(n) : c->Eval(n);
      case Kind::kBinary:
        return Binary(a->Eval(n), b->Eval(n));
    }
    return 0;
  }

  // Both operands arrive already evaluated, so && and || do not short-circuit. A zero divisor
  // gives 0, which keeps "n != 0 && 10 / n == 2" defined at n = 0.
  std::uint64_t Binary(std::uint64_t x, std::uint64_t y) const {
    if (op == "*") return x * y;
    if (op == "/") return y == 0 ? 0 : x / y;
    if (op == "%") return y == 0 ? 0 : x % y;
    if (op == "+") return x + y;
    // Unsigned: 1 - 2 wraps to a huge value, which FormFor turns into form 0.
    if (op == "-") return x - y;
    if (op == "<") return x < y;
    if (op == "<=") return x <= y;
    if (op == ">") return x > y;
    if (op == ">=") return x >= y;
    if (op == "==") return x == y;
    if (op == "!=") return x != y;
    if (op == "&&") return x != 0 && y != 0;
    return x != 0 || y != 0;  // "||"
  }
};

namespace {

using Node = PluralRule::Node;
using NodePtr = std::unique_ptr<Node>;

// Precedence climbing over C's operators, lowest first; ?: above them all.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  NodePtr Whole() {
    NodePtr node = Choice();
    Skip();
    // Text left over after a complete expression, as in "n 1", is an error too.
    return node && at_ == text_.size() ? std::move(node) : nullptr;
  }

 private:
  // Index 0 binds loosest. Rows shorter than four are filled with null, which TakeAny skips.
  static constexpr const char* kLevels[][4] = {
      {"||"}, {"&&"}, {"==", "!="}, {"<=", ">=", "<", ">"}, {"+", "-"}, {"*", "/", "%"}};
  static constexpr int kLevelCount = 6;

  NodePtr Choice() {
    NodePtr condition = Level(0);
    if (!condition || !Take("?")) return condition;
    auto node = std::make_unique<Node>();
    node->kind = Node::Kind::kChoice;
    node->a = std::move(condition);
    node->b = Choice();
    if (!node->b || !Take(":")) return nullptr;
    // Reading a full choice here groups to the right: "n==1 ? 0 : n==2 ? 1 : 2" is n==1 ? 0 :
    // (n==2 ? 1 : 2).
    node->c = Choice();
    return node->c ? std::move(node) : nullptr;
  }

  NodePtr Level(int level) {
    if (level == kLevelCount) return Unary();
    NodePtr left = Level(level + 1);
    while (left) {
      const char* op = TakeAny(kLevels[level]);
      if (op == nullptr) break;
      auto node = std::make_unique<Node>();
      node->kind = Node::Kind::kBinary;
      node->op = op;
      node->a = std::move(left);
      node->b = Level(level + 1);
      if (!node->b) return nullptr;
      // The tree so far becomes the next left operand, so 10 - 3 - 2 is (10 - 3) - 2 = 5.
      left = std::move(node);
    }
    return left;
  }

  NodePtr Unary() {
    Skip();
    if (Take("!")) {
      auto node = std::make_unique<Node>();
      node->kind = Node::Kind::kNot;
      node->a = Unary();
      return node->a ? std::move(node) : nullptr;
    }
    if (Take("(")) {
      NodePtr inner = Choice();
      return inner && Take(")") ? std::move(inner) : nullptr;
    }
    auto node = std::make_unique<Node>();
    if (Take("n")) {
      node->kind = Node::Kind::kN;
      return node;
    }
    if (at_ >= text_.size() || !std::isdigit(static_cast<unsigned char>(text_[at_])))
      return nullptr;
    while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_])))
      node->number = node->number * 10 + static_cast<std::uint64_t>(text_[at_++] - '0');
    return node;
  }

  const char* TakeAny(const char* const (&ops)[4]) {
    for (const char* op : ops)
      if (op != nullptr && Take(op)) return op;
    return nullptr;
  }

  bool Take(std::string_view token) {
    Skip();
    if (text_.substr(at_, token.size()) != token) return false;
    // "<" is not the start of "<=", "!" not of "!=".
    if (token.size() == 1 && at_ + 1 < text_.size() && text_[at_ + 1] == '=' &&
        std::string_view("<>!=").find(token[0]) != std::string_view::npos)
      return false;
    at_ += token.size();
    return true;
  }

  void Skip() {
    while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// The value after "name=" up to the next ";" (or the end); "plural=" is not "nplurals=".
std::string_view Field(std::string_view forms, const std::string& name) {
  const std::size_t at = forms.find(name + "=");
  if (at == std::string_view::npos) return {};
  const std::string_view rest = forms.substr(at + name.size() + 1);
  return rest.substr(0, rest.find(';'));
}

}  // namespace

PluralRule::PluralRule() : expression_(Parser("n != 1").Whole()) {}
// Defined here, where Node is complete, because unique_ptr needs the full type to delete it.
PluralRule::~PluralRule() = default;
PluralRule::PluralRule(PluralRule&&) noexcept = default;
PluralRule& PluralRule::operator=(PluralRule&&) noexcept = default;

std::optional<PluralRule> PluralRule::Parse(std::string_view forms) {
  PluralRule rule;
  const std::string count(Field(forms, "nplurals"));
  if (count.empty() || count.find_first_not_of(" 0123456789") != std::string::npos)
    return std::nullopt;
  rule.forms_ = std::stoi(count);
  rule.expression_ = Parser(Field(forms, "plural")).Whole();
  if (rule.forms_ < 1 || rule.forms_ > 6 || !rule.expression_) return std::nullopt;
  return rule;
}

int PluralRule::FormFor(std::uint64_t n) const {
  // Comparisons yield 0 or 1, so the default "n != 1" gives form 0 for 1 and form 1 for 5.
  const std::uint64_t form = expression_->Eval(n);
  return form < static_cast<std::uint64_t>(forms_) ? static_cast<int>(form) : 0;
}

}  // namespace tamwick
