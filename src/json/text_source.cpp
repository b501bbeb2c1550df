/*
 * Parses JSON text through a window that read_more moves on piece by piece, while offset_, base_
 * and held_from_ keep counting from the start of the whole text. A look() at the window's end
 * replaces the window, so a view made by slice() is good only until the next look or read. peek
 * passes white space and leaves the cursor on a value's first character, where take_scalar, skip,
 * enter and the string readers start. Between elements and members, step deals with commas and
 * closing brackets, and just_entered_ tells it when no comma is due.
 */
#include "json/text_source.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "base/text.h"
#include "json/scan.h"

namespace kvaro::json {
namespace {

constexpr std::string_view eof_in_value = "EOF while parsing a value";
constexpr std::string_view eof_in_list = "EOF while parsing a list";
constexpr std::string_view eof_in_object = "EOF while parsing an object";
constexpr std::string_view eof_in_string = "EOF while parsing a string";
// take_escape pairs these by index with its `meanings`, and is_one_letter_escape lists the same
// letters, so the three have to change together.
constexpr std::string_view one_letter_escapes = "n\"\\tr/bf";

bool is_one_letter_escape(char letter) {
    switch (letter) {
    case 'n':
    case '"':
    case '\\':
    case 't':
    case 'r':
    case '/':
    case 'b':
    case 'f': return true;
    default: return false;
    }
}

// Takes an int so that end_of_text, which is -1, can be passed and is no digit.
bool is_digit(int c) {
    return c >= '0' && c <= '9';
}

// Gives a number only when the whole text is used up, so `1.5` read as an integer gives nothing
// instead of 1.
template <class Number>
std::optional<Number> convert(std::string_view text, auto... options) {
    Number number{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number, options...);
    return error == std::errc{} && end == text.data() + text.size() ? std::optional(number) : std::nullopt;
}

/// For a number that no double can hold: whether that is because it lies too close to zero.
bool is_tiny(std::string_view number) {
    const auto [digits, exponent_text] = [&] {
        const size_t e = number.find_first_of("eE");
        return std::pair(number.substr(0, e), e == std::string_view::npos ? "0" : number.substr(e + 1));
    }();
    const auto exponent = parse_integer<int32_t>(exponent_text);
    // An exponent that does not fit 32 bits decides by its sign alone.
    if (!exponent)
        return exponent_text.starts_with('-');
    const auto point = static_cast<int64_t>(std::min(digits.find('.'), digits.size()));
    // `1e-400` gives 1 - 0 - 400, which is below zero and so tiny, while `1e400` gives 401. A
    // leading minus shifts both positions by one and cancels out.
    return point - static_cast<int64_t>(digits.find_first_of("123456789")) + *exponent < 0;
}

bool is_leading_surrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool is_trailing_surrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

/// Where a cut at `to` that leaves no character split would be, no earlier than `from`.
size_t character_start(std::string_view text, size_t from, size_t to) {
    // Looks back over at most four bytes for the one that begins the last character. A character
    // of several bytes is left for the next part even when it is complete: `aé`, ending at 3, is
    // cut at 1.
    for (size_t at = to; at > from && to - at < 4;) {
        if (const auto byte = static_cast<uint8_t>(text[--at]); (byte & 0xC0) != 0x80)
            return byte >= 0xC0 ? at : to;
    }
    return to;
}

}  // namespace

// read_more returns true only for a piece that is not empty, so the second look() finds a
// character.
int TextSource::look_in_next_piece() {
    return read_more() ? look() : end_of_text;
}

bool TextSource::read_more() {
    if (!next_piece_)
        return false;
    // The piece that the window shows may be gone once the next is asked for, so what is held is kept first.
    const size_t keep = std::min(held_from_, offset_) - base_;
    // With nothing held, `keep` reaches up to offset_, as nothing_held is the largest size_t. Line
    // breaks are counted before the text goes, since error() sees only the window.
    const std::string_view dropped = window_.substr(0, keep);
    if (const void* last = memrchr(dropped.data(), '\n', dropped.size())) {
        lines_before_ += std::ranges::count(dropped, '\n');
        line_start_before_ = base_ + (static_cast<const char*>(last) - dropped.data()) + 1;
    }
    if (is_joined_)
        joined_.erase(0, keep);
    else
        joined_.assign(window_.substr(keep));
    base_ += keep;

    const std::string_view piece = next_piece_();
    // An empty piece ends the text for good, and the callback is not asked again. The window then
    // shows joined_, so text that is held can still be sliced.
    if (piece.empty())
        next_piece_ = nullptr;
    // A piece that begins with nothing held is read where it lies.
    is_joined_ = !joined_.empty() || piece.empty();
    if (is_joined_)
        window_ = joined_.append(piece);
    else
        window_ = piece;
    return !piece.empty();
}

int TextSource::look_past_white_space() {
    for (;; ++offset_) {
        const int c = look();
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r')
            return c;
    }
}

bool TextSource::take_if(char expected) {
    if (look() != expected)
        return false;
    ++offset_;
    return true;
}

// Lines and columns are only counted here, once something has gone wrong.
std::unexpected<Error> TextSource::error(std::string_view message) const {
    // The column is the number of bytes taken since the line began. When that line began before
    // the window, line_start_before_ still knows where.
    const std::string_view taken = window_.substr(0, offset_ - base_);
    const size_t last = taken.rfind('\n');
    const size_t line_start = last == std::string_view::npos ? line_start_before_ : base_ + last + 1;
    const size_t line = 1 + lines_before_ + std::ranges::count(taken, '\n');
    return fail("{} at line {} column {}", message, line, offset_ - line_start);
}

std::unexpected<Error> TextSource::error_ahead(std::string_view message) {
    // Steps past the offending character so that the column counts it: the `]` at offset 3 of
    // `[1,]` is reported at column 4. At the end of the text there is nothing to pass, so the
    // offset stays.
    offset_ = std::min(offset_ + 1, window_end());
    return error(message);
}

std::unexpected<Error> TextSource::error_ahead(std::string_view message, std::string_view message_at_end) {
    return error_ahead(look() == end_of_text ? message_at_end : message);
}

Result<Kind> TextSource::peek() {
    switch (const int c = look_past_white_space()) {
    case 'n': return Kind::Null;
    case 't':
    case 'f': return Kind::Boolean;
    case '"': return Kind::String;
    case '[': return Kind::Array;
    case '{': return Kind::Object;
    default:
        if (c == '-' || is_digit(c))
            return Kind::Number;
        return error_ahead("expected value", eof_in_value);
    }
}

// Does not pass white space itself, so peek has to come first.
Result<Scalar> TextSource::take_scalar() {
    switch (look()) {
    case 'n': return take_word("null", nullptr);
    case 't': return take_word("true", true);
    case 'f': return take_word("false", false);
    case '"': return TRY(take_string());
    default: return take_number();
    }
}

Result<void> TextSource::finish() {
    if (look_past_white_space() != end_of_text)
        return error_ahead("trailing characters");
    return {};
}

Result<void> TextSource::enter() {
    // Only containers that were entered count: 127 may be open at once, and the next one fails.
    if (depth_ == max_depth)
        return error_ahead("recursion limit exceeded");
    ++depth_;
    ++offset_;
    just_entered_ = true;
    return {};
}

/// Passes the comma before an element or member; false when the closing bracket is ahead instead.
Result<bool> TextSource::step(char closing_bracket) {
    // Cleared whatever is ahead, so that an empty container does not excuse the comma after it in
    // the one around it.
    const bool is_first = std::exchange(just_entered_, false);
    const int c = look_past_white_space();
    // The bracket is left in place, so asking again gives false again; leave_array, leave_object
    // or skip takes it.
    if (c == closing_bracket)
        return false;
    if (c == end_of_text)
        return error_ahead(closing_bracket == ']' ? eof_in_list : eof_in_object);
    if (is_first)
        return true;
    if (!take_if(','))
        return error_ahead(fmt::format("expected `,` or `{}`", closing_bracket));
    // Without this look past the comma, peek would report `[1,]` as a missing value.
    if (const int next = look_past_white_space(); next == closing_bracket || next == end_of_text)
        return error_ahead("trailing comma", eof_in_value);
    return true;
}

Result<bool> TextSource::step_to_key() {
    if (!TRY(step('}')))
        return false;
    if (look() != '"')
        return error_ahead("key must be a string");
    return true;
}

Result<bool> TextSource::next_element() {
    return step(']');
}

Result<void> TextSource::leave_array() {
    --depth_;
    look_past_white_space();
    if (take_if(']'))
        return {};
    // The comma is taken first so that the error can tell a trailing comma from elements that are
    // left.
    if (take_if(','))
        return error_ahead(look_past_white_space() == ']' ? "trailing comma" : "trailing characters");
    return error_ahead("trailing characters", eof_in_list);
}

// The name lies in the window or in unescaped_, and reading on can overwrite either.
Result<std::optional<std::string_view>> TextSource::next_key() {
    if (!TRY(step_to_key()))
        return std::nullopt;
    return TRY(take_string());
}

Result<void> TextSource::begin_member_value() {
    look_past_white_space();
    if (!take_if(':'))
        return error_ahead("expected `:`", eof_in_object);
    return {};
}

// Once next_key has given nothing, the `}` is ahead and is taken here.
void TextSource::leave_object() {
    --depth_;
    look_past_white_space();
    take_if('}');
}

// Skipped values have no depth limit, so the open brackets are kept in a list, not on the call stack.
Result<void> TextSource::skip() {
    // For `{"a":[]}`, `}` is pushed, the name and colon are passed, `]` is pushed and popped at
    // once, then `}` is popped and the loop ends. Numbers are checked only for form, so `1e999`
    // passes here though take_scalar refuses it.
    std::string closing_brackets;
    do {
        switch (const Kind kind = TRY(peek())) {
        case Kind::Array:
        case Kind::Object:
            closing_brackets += kind == Kind::Array ? ']' : '}';
            ++offset_;
            // Set as enter does, since step() would otherwise want a comma before the first
            // element.
            just_entered_ = true;
            break;
        case Kind::String: TRY(skip_string()); break;
        case Kind::Number: TRY(skip_number()); break;
        default: TRY(take_scalar());
        }
        // Closes each container that ends here, so `]]}` is worked off in one go; a further value
        // breaks out to the outer loop.
        while (!closing_brackets.empty()) {
            if (TRY(skip_to_next_value(closing_brackets.back())))
                break;
            ++offset_;
            closing_brackets.pop_back();
        }
    } while (!closing_brackets.empty());
    return {};
}

Result<bool> TextSource::skip_to_next_value(char closing_bracket) {
    if (closing_bracket == ']')
        return next_element();
    if (!TRY(step_to_key()))
        return false;
    TRY(skip_string());
    TRY(begin_member_value());
    return true;
}

Result<Scalar> TextSource::take_word(std::string_view word, Scalar value) {
    // Goes letter by letter so that a word may cross pieces and the error points at the first
    // letter that differs. What follows is not looked at, so the `x` of `nullx` is left to the
    // next read.
    for (const char letter : word) {
        if (!take_if(letter))
            return error_ahead("expected ident", eof_in_value);
    }
    return value;
}

Result<Scalar> TextSource::take_number() {
    const std::string_view number = TRY(skip_number());
    // `7` becomes a uint64_t and `-7` an int64_t, while `1.5`, `1e3` and integers too big for both
    // become doubles.
    if (const auto integer = convert<uint64_t>(number))
        return *integer;
    if (const auto integer = convert<int64_t>(number); integer && *integer != 0)  // -0 is no integer.
        return *integer;
    if (const auto real = convert<double>(number))
        return *real;
    // from_chars reports too large and too small alike, so is_tiny tells `1e-400`, which becomes
    // zero, from `1e400`, which is refused.
    if (is_tiny(number))
        return number.starts_with('-') ? -0.0 : 0.0;
    return error("number out of range");
}

Result<std::string_view> TextSource::skip_number() {
    const size_t start = offset_;
    // Digits may go on in the next piece, `12` and `34` making 1234, so the start is held until
    // the end is known.
    const Hold hold(*this, start);
    take_if('-');
    // A leading zero has to stand alone, so `0.5` passes and `01` fails.
    if (!take_if('0'))
        TRY(skip_digits());
    else if (is_digit(look()))
        return error_ahead("invalid number");
    if (take_if('.'))
        TRY(skip_digits());
    if (take_if('e') || take_if('E')) {
        if (!take_if('+'))
            take_if('-');
        TRY(skip_digits());
    }
    // The view outlasts the hold, since letting go moves nothing; only the next read may.
    return slice(start, offset_);
}

Result<void> TextSource::skip_digits() {
    if (!is_digit(look()))
        return error_ahead("invalid number", eof_in_value);
    while (is_digit(look()))
        ++offset_;
    return {};
}

Result<std::string_view> TextSource::take_string() {
    const size_t start = ++offset_;
    size_t run_start = start;
    // The cursor is already past the closing quote or backslash when this is called, hence the
    // minus one. It slices afresh each time because the window may have moved.
    const auto run = [&] { return slice(run_start, offset_ - 1); };
    const Hold hold(*this, start);

    unescaped_.clear();
    while (TRY(step_in_string([] {}))) {
        unescaped_ += run();
        char32_t character = TRY(take_escape());
        if (is_leading_surrogate(character) || is_trailing_surrogate(character))
            character = TRY(complete_surrogate_pair(character));
        append_utf8(unescaped_, character);
        // What has been copied need not be kept, so the hold moves up to the text after the
        // escape.
        run_start = held_from_ = offset_;
    }

    // Without escapes the string is handed out in place.
    const std::string_view string = run_start == start ? run() : unescaped_.append(run());
    if (!is_valid_utf8(string))
        return error("invalid unicode code point");
    return string;
}

// A fault may be found after `part` has been given text, so what it got counts only once this
// succeeds.
Result<void> TextSource::take_string_in_parts(FunctionRef<void(std::string_view)> part) {
    size_t run_start = ++offset_;
    const Hold hold(*this, run_start);
    // Each part is checked alone, which is checking the whole, since none splits a character.
    bool is_valid = true;
    const auto hand_on = [&](size_t end) {
        const std::string_view run = slice(run_start, end);
        // A bad run does not stop the reading; the error waits for the closing quote, where
        // take_string reports it too.
        is_valid = is_valid && is_valid_utf8(run);
        if (!run.empty())
            part(run);
        run_start = held_from_ = end;
    };

    std::string unescaped;
    // At the window's end the run is cut before a character that may be incomplete, whose first
    // bytes stay held and are joined to the next piece. character_start works in window positions,
    // so base_ is taken off and added back.
    while (
        TRY(step_in_string([&] { hand_on(character_start(window_, run_start - base_, offset_ - base_) + base_); }))) {
        hand_on(offset_ - 1);
        char32_t character = TRY(take_escape());
        if (is_leading_surrogate(character) || is_trailing_surrogate(character))
            character = TRY(complete_surrogate_pair(character));
        unescaped.clear();
        append_utf8(unescaped, character);
        part(unescaped);
        run_start = held_from_ = offset_;
    }
    hand_on(offset_ - 1);
    if (!is_valid)
        return error("invalid unicode code point");
    return {};
}

// Checks the form of escapes but neither surrogate pairs nor UTF-8, and holds nothing, so a long
// string is let go as it passes.
Result<void> TextSource::skip_string() {
    ++offset_;
    while (TRY(step_in_string([] {})))
        TRY(take_escape());
    return {};
}

// One-letter escapes stand for a byte below 0x80, as their two letters are, so they leave a run's checking as it is,
// and only \u and the window's end cut a run.
Result<void> TextSource::pass_over_string() {
    size_t run_start = ++offset_;
    const Hold hold(*this, run_start);
    bool is_valid = true;
    const auto check_run = [&](size_t end) {
        is_valid = is_valid && is_valid_utf8(slice(run_start, end));
        run_start = held_from_ = end;
    };
    while (true) {
        pass_plain_text();
        if (!TRY(step_in_string(
                [&] { check_run(character_start(window_, run_start - base_, offset_ - base_) + base_); })))
            break;
        check_run(offset_ - 1);
        // The character itself is not kept; only whether surrogates pair up matters.
        if (const char32_t character = TRY(take_escape());
            is_leading_surrogate(character) || is_trailing_surrogate(character))
            TRY(complete_surrogate_pair(character));
        run_start = held_from_ = offset_;
    }
    check_run(offset_ - 1);
    if (!is_valid)
        return error("invalid unicode code point");
    return {};
}

void TextSource::pass_plain_text() {
    size_t at = offset_ - base_;
    while (true) {
        at = find_special_character(window_, at);
        // A backslash in the window's last byte also stops this, as its letter would be in the
        // next piece. In `a\n"`, `at` goes from 1 to 3 and stops at the quote.
        if (at + 1 >= window_.size() || window_[at] != '\\' || !is_one_letter_escape(window_[at + 1]))
            break;
        at += 2;
    }
    offset_ = base_ + at;
}

/// Moves past the next backslash (true) or the closing quote (false). `before_more` is told when the window ends
/// first, before it moves on.
Result<bool> TextSource::step_in_string(FunctionRef<void()> before_more) {
    while (true) {
        offset_ = base_ + find_special_character(window_, offset_ - base_);
        if (offset_ < window_end())
            break;
        // Has to come before read_more, which drops what is not held; callers use it to finish
        // their run and move the hold forward.
        before_more();
        if (!read_more())
            break;
    }
    if (take_if('"'))
        return false;
    if (take_if('\\'))
        return true;
    return error_ahead(R"(control character (\u0000-\u001F) found while parsing a string)", eof_in_string);
}

/// The UTF-16 unit that the escape after a backslash stands for.
Result<char32_t> TextSource::take_escape() {
    constexpr std::string_view meanings = "\n\"\\\t\r/\b\f";
    for (size_t i = 0; i < one_letter_escapes.size(); ++i) {
        if (take_if(one_letter_escapes[i]))
            return meanings[i];
    }
    if (!take_if('u'))
        return error_ahead("invalid escape", eof_in_string);

    char32_t unit = 0;
    for (int i = 0; i < 4; ++i, ++offset_) {
        const int c = look();
        const char byte = static_cast<char>(c);
        const auto digit = c == end_of_text ? std::nullopt : convert<uint8_t>(std::string_view(&byte, 1), 16);
        if (!digit)
            return error_ahead("invalid escape", eof_in_string);
        unit = unit * 16 + *digit;
    }
    return unit;
}

// A trailing unit that comes first goes straight to the error at the end, and so does a leading
// one whose next escape is no trailing unit.
Result<char32_t> TextSource::complete_surrogate_pair(char32_t first) {
    if (is_leading_surrogate(first)) {
        if (!take_if('\\') || look() != 'u')
            return error_ahead("unexpected end of hex escape", eof_in_string);
        if (const char32_t second = TRY(take_escape()); is_trailing_surrogate(second))
            return 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
    }
    return error("lone leading surrogate in hex escape");
}

}  // namespace kvaro::json
