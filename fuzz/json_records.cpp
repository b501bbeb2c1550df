#include "chat/conversation_records.h"
#include "google/calendar_records.h"
#include "json/json.h"
#include "support/fuzz.h"

namespace kvaro {
namespace {

/// Files are read straight from text, and the arguments of commands from a tree. The text is the stricter way, as
/// only there can a key be seen to come twice.
template <class Record>
void check_both_readers_agree(std::string_view input) {
    const auto direct = json::parse<Record>(input);
    const auto tree = json::parse(input);
    if (!direct || !tree)
        return;
    const auto by_tree = json::from_value<Record>(*tree);
    REQUIRE(by_tree && json::to_text(*by_tree) == json::to_text(*direct));
}

void check_saving_loses_nothing(std::string_view input) {
    const auto conversation = json::parse<Conversation>(input);
    if (!conversation)
        return;
    const std::string saved = json::to_pretty_text(*conversation);
    const auto loaded = json::parse<Conversation>(saved);
    REQUIRE(loaded && json::to_pretty_text(*loaded) == saved);
}

}  // namespace

void fuzz(std::string_view input) {
    check_both_readers_agree<Conversation>(input);
    check_both_readers_agree<CalendarEventsResponse>(input);
    check_saving_loses_nothing(input);
}

}  // namespace kvaro
