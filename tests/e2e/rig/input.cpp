/*
 * Turns clicks, text and key combinations into the JSON input sources that WebDriver performs.
 * Each builder makes a list of actions in the order they happen and wraps it with its type,
 * "pointer" or "key". Key names are translated to WebDriver's code points on the way, and an
 * unknown name abandons the test.
 */
#include "e2e/rig/input.h"

#include <map>
#include <ranges>

#include "base/text.h"
#include "support/failure.h"

namespace kvaro::testing {
namespace {

std::string_view key_code(std::string_view key) {
    static const std::map<std::string_view, std::string_view> named{
        {"Backspace", "\uE003"}, {"Tab", "\uE004"},       {"Enter", "\uE006"},    {"\n", "\uE006"},
        {"Shift", "\uE008"},     {"Ctrl", "\uE009"},      {"Alt", "\uE00A"},      {"Escape", "\uE00C"},
        {"Space", "\uE00D"},     {"PageUp", "\uE00E"},    {"PageDown", "\uE00F"}, {"End", "\uE010"},
        {"Home", "\uE011"},      {"ArrowLeft", "\uE012"}, {"ArrowUp", "\uE013"},  {"ArrowRight", "\uE014"},
        {"ArrowDown", "\uE015"}, {"Delete", "\uE017"},    {"F2", "\uE032"},
    };
    // Names are looked up first, so "Enter" and a line break give the same key. Anything else must
    // be a single character, which stands for itself: "a" passes, while "Foo" abandons the test.
    if (const auto found = named.find(key); found != named.end())
        return found->second;
    if (count_characters(key) != 1)
        abandon_test("There is no key " + quote_for_message(key));
    return key;
}

Json key_action(std::string_view type, std::string_view key) {
    return Json::Object{{"type", type}, {"value", key_code(key)}};
}

Json input_source(std::string_view type, Json::Array actions) {
    // The type doubles as the id, so sources of different types can be told apart within one
    // request.
    return Json::Object{{"type", type}, {"id", type}, {"actions", std::move(actions)}};
}

}  // namespace

Json mouse_clicks(const Json& point, MouseButton button, int count) {
    Json::Array actions;
    // The pointer moves once, without delay, and stays there for all clicks. A count of 2 gives
    // five actions: move, down, up, down, up.
    actions.emplace_back(Json::Object{{"type", "pointerMove"}, {"duration", 0}, {"x", point["x"]}, {"y", point["y"]}});
    for (int click = 0; click < count; ++click) {
        for (const char* type : {"pointerDown", "pointerUp"})
            actions.emplace_back(Json::Object{{"type", type}, {"button", std::to_underlying(button)}});
    }
    return input_source("pointer", std::move(actions));
}

Json key_strokes(std::string_view text) {
    Json::Array actions;
    // Goes by code point and not by byte, so a character of several bytes is still one key press.
    for (const auto character : CodePoints(text)) {
        for (const char* type : {"keyDown", "keyUp"})
            actions.push_back(key_action(type, character.bytes));
    }
    return input_source("key", std::move(actions));
}

Json key_chord(std::string_view chord) {
    const auto keys = split(chord, '+');
    Json::Array actions;
    for (const auto key : keys)
        actions.push_back(key_action("keyDown", key));
    // Released in reverse, so modifiers are held for as long as the keys after them:
    // "Ctrl+Shift+p" presses Ctrl, Shift, p and releases p, Shift, Ctrl.
    for (const auto key : keys | std::views::reverse)
        actions.push_back(key_action("keyUp", key));
    return input_source("key", std::move(actions));
}

}  // namespace kvaro::testing
