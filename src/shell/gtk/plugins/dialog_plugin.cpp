/*
 * Serves the page's dialog commands: messages, questions and file choosers. A command runs off the
 * main thread, has `run_dialog` build and present its dialog on the main one, and then blocks in
 * `ShownDialog::wait`. The user's response reaches `settle` on the main thread, which stores an
 * Answer under the mutex and wakes the command. Each command then shapes that Answer into its own
 * result, and an interrupted wait becomes a cancellation instead.
 */
#include "base/function_ref.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "shell/gtk/main_window.h"
#include "shell/gtk/plugins/main_thread_command.h"
#include "shell/gtk/plugins/plugins.h"

namespace kvaro {
namespace {

using OptionalText = std::optional<std::string>;

// `paths` is filled only for an accepted file chooser, so a message box and a cancelled chooser
// both leave it empty.
struct Answer {
    bool is_accepted = false;
    std::vector<std::string> paths;
};

std::vector<std::string> chosen_paths(GtkFileChooser* chooser) {
    std::vector<std::string> paths;
    // Owned here is the list alone; each name in it is a separate allocation, which GText frees in
    // the loop.
    const Owned<GSList, g_slist_free> names(gtk_file_chooser_get_filenames(chooser));
    for (const GSList* name = names.get(); name; name = name->next)
        paths.emplace_back(GText(static_cast<char*>(name->data)).get());
    return paths;
}

/// On screen while it lives. It runs no loop of its own, so only the command that asked waits for the user.
class ShownDialog {
public:
    explicit ShownDialog(GtkWidget* dialog) : dialog_(retain(dialog)) {
        // The handler keeps `this`, so the object must stay at one address for as long as the
        // dialog exists.
        connect(dialog, "response", [](GtkDialog*, int response, ShownDialog* self) { self->settle(response); }, this);
        gtk_window_set_modal(GTK_WINDOW(dialog), true);
        // This marks a button that is already there, so `build` must have added its buttons before
        // the dialog gets here. Enter then accepts.
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
        gtk_window_present(GTK_WINDOW(dialog));
    }

    ~ShownDialog() { gtk_widget_destroy(dialog_.get()); }

    /// For any thread but the main one.
    Result<Answer> wait() {
        std::unique_lock lock(mutex_);
        // The answer may come before the wait begins. It is then found at once, as the predicate
        // is checked first.
        if (!answered_.wait(lock, current_stop_token(), [&] { return answer_.has_value(); }))
            return cancelled();
        return *answer_;
    }

private:
    void settle(int response) {
        const std::scoped_lock lock(mutex_);
        // Every response but acceptance counts as a refusal, closing the dialog's window included.
        answer_ = Answer{.is_accepted = response == GTK_RESPONSE_ACCEPT};
        // The names are read now, on the main thread, since the waiting thread may not touch the
        // chooser.
        if (answer_->is_accepted && GTK_IS_FILE_CHOOSER(dialog_.get()))
            answer_->paths = chosen_paths(GTK_FILE_CHOOSER(dialog_.get()));
        answered_.notify_one();
    }

    GObjectPtr<GtkWidget> dialog_;
    std::mutex mutex_;
    std::condition_variable_any answered_;
    std::optional<Answer> answer_;
};

// `build` is only borrowed, which is enough: `on_main_thread` returns once it has run or never
// will. Our hold on the dialog ends with this function, whether the user answered or the wait was
// interrupted.
Result<Answer> run_dialog(FunctionRef<GtkWidget*()> build) {
    const auto dialog = TRY(on_main_thread([&] { return make_main_thread_shared<ShownDialog>(build()); }));
    return dialog->wait();
}

/// Without a `refusal` the dialog only informs.
Result<bool> show_message(MainWindow& window, const std::string& text, const OptionalText& title,
                          const char* acceptance, const char* refusal) {
    const Answer answer = TRY(run_dialog([&] {
        // The text goes in as an argument, not as the format, so a message such as "50% done"
        // appears as it is.
        GtkWidget* dialog = gtk_message_dialog_new(window.gtk_window(), GTK_DIALOG_MODAL,
                                                   refusal ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO, GTK_BUTTONS_NONE,
                                                   "%s", text.c_str());
        gtk_window_set_title(GTK_WINDOW(dialog), title.value_or("").c_str());
        if (refusal)
            gtk_dialog_add_button(GTK_DIALOG(dialog), refusal, GTK_RESPONSE_CANCEL);
        gtk_dialog_add_button(GTK_DIALOG(dialog), acceptance, GTK_RESPONSE_ACCEPT);
        return dialog;
    }));
    return answer.is_accepted;
}

Result<void> message(MainWindow& window, const std::string& text, const OptionalText& title) {
    // The answer is dropped, as closing the box and pressing OK mean the same here; only a failure
    // is passed on.
    TRY(show_message(window, text, title, "_OK", nullptr));
    return {};
}

Result<bool> ask(MainWindow& window, const std::string& text, const OptionalText& title) {
    return show_message(window, text, title, "_Yes", "_No");
}

Result<bool> confirm(MainWindow& window, const std::string& text, const OptionalText& title) {
    return show_message(window, text, title, "_OK", "_Cancel");
}

// Opens the chooser as near to `path` as it can. If "/srv/notes/new.txt" does not exist, the
// chooser starts in "/srv/notes", and a save dialog also suggests "new.txt". A bare "new.txt" that
// does not exist gives only the suggestion.
void start_at(GtkFileChooser* chooser, const std::string& path) {
    if (platform::is_directory(path)) {
        gtk_file_chooser_set_current_folder(chooser, path.c_str());
        return;
    }
    if (platform::is_file(path)) {
        gtk_file_chooser_set_filename(chooser, path.c_str());
        return;
    }
    if (platform::is_absolute(path))
        gtk_file_chooser_set_current_folder(chooser, platform::parent_path(path).c_str());
    // GTK takes a typed name only in a save dialog, so an open dialog gets just the folder.
    if (gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SAVE)
        gtk_file_chooser_set_current_name(chooser, platform::file_name(path).c_str());
}

GtkFileChooser* new_chooser(MainWindow& window, GtkFileChooserAction action, const std::string& title,
                            const char* acceptance, const OptionalText& default_path) {
    GtkFileChooser* chooser =
        GTK_FILE_CHOOSER(gtk_file_chooser_dialog_new(title.c_str(), window.gtk_window(), action, "_Cancel",
                                                     GTK_RESPONSE_CANCEL, acceptance, GTK_RESPONSE_ACCEPT, nullptr));
    if (default_path)
        start_at(chooser, *default_path);
    return chooser;
}

Result<Json> open(MainWindow& window, const OptionalText& title, const OptionalText& default_path,
                  std::optional<bool> directory, std::optional<bool> multiple) {
    const Answer answer = TRY(run_dialog([&] {
        // Comparing with true makes an option that the page left out count as false, here and for
        // `multiple`.
        GtkFileChooser* chooser =
            directory == true
                ? new_chooser(window, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, title.value_or("Select Folder"), "_Select",
                              default_path)
                : new_chooser(window, GTK_FILE_CHOOSER_ACTION_OPEN, title.value_or("Open File"), "_Open", default_path);
        gtk_file_chooser_set_select_multiple(chooser, multiple == true);
        return GTK_WIDGET(chooser);
    }));
    // Cancelling is no error: the page gets an empty value.
    if (answer.paths.empty())
        return Json();
    // The shape follows the request, not the number chosen: one file "/a" comes back as ["/a"]
    // with `multiple`, and as "/a" without.
    return multiple == true ? Json(Json::Array(answer.paths.begin(), answer.paths.end())) : Json(answer.paths.front());
}

Result<Json> save(MainWindow& window, const OptionalText& title, const OptionalText& default_path) {
    const Answer answer = TRY(run_dialog([&] {
        GtkFileChooser* chooser =
            new_chooser(window, GTK_FILE_CHOOSER_ACTION_SAVE, title.value_or("Save File"), "_Save", default_path);
        // GTK asks before it accepts the name of an existing file, so the path comes back only
        // after the user has agreed.
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, true);
        return GTK_WIDGET(chooser);
    }));
    return answer.paths.empty() ? Json() : Json(answer.paths.front());
}

}  // namespace

void add_dialog_plugin(Dispatcher& commands) {
    // The names follow the order of each function's parameters after `window`, so the two must be
    // changed together.
    commands.async("plugin:dialog|ask", ask, {"message", "title"});
    commands.async("plugin:dialog|confirm", confirm, {"message", "title"});
    commands.async("plugin:dialog|message", message, {"message", "title"});
    commands.async("plugin:dialog|open", open, {"title", "defaultPath", "directory", "multiple"});
    commands.async("plugin:dialog|save", save, {"title", "defaultPath"});
}

}  // namespace kvaro
