/*
 * Unpacks the two archives shipped with the app into ~/.claude while leaving the user's own files
 * as they are. Each run loads the Manifest, picks entries by name, offers them to Manifest::place
 * and saves the Manifest at the end. The Manifest maps a file's key to the SHA-256 of what was
 * last written there; a file that no longer matches is the user's. Both runs load and save the
 * same manifest file as a whole, so they must follow one another and not overlap.
 */
#include "chat/shipped_defaults.h"

#include <algorithm>
#include <map>
#include <set>

#include "base/log.h"
#include "base/text.h"
#include "base/utils.h"
#include "chat/claude_folder.h"
#include "embedded/skill_index_header.h"
#include "platform/files.h"
#include "platform/zip.h"

namespace kvaro {
namespace {

// What became of one file. LeftAlone covers a file without a record as well as a failed read or
// write.
enum class Placement { Installed, Updated, UserModified, LeftAlone };

/// A save waits for the disk, and most starts have nothing new to write.
Result<void> save_if_different(const std::string& path, std::string_view content) {
    // Compares the bytes. A file that is missing or cannot be read goes on to the save.
    if (const auto present = platform::read_file(path); present && *present == content)
        return {};
    return platform::save_file(path, content);
}

/// Knows which files in ~/.claude are still as we wrote them.
class Manifest {
public:
    // A missing or broken manifest counts as empty. Files already there then have no record and
    // are left alone, so losing the manifest costs updates but not the user's work.
    static Manifest load() {
        Manifest manifest;
        if (const auto text = platform::read_text(path()))
            manifest.digests_ = json::parse<Digests>(*text).value_or(Digests{});
        return manifest;
    }

    // A failure is ignored. Files updated in this run then keep their old digests on disk, so the
    // next start takes them for the user's.
    void save() const { std::ignore = save_if_different(path(), json::to_pretty_text(digests_)); }

    /// Writes the file `key` of ~/.claude, unless what is there is the user's.
    Placement place(const std::string& key, std::string_view content) {
        const std::string target = platform::join_path(claude_dir(), key);
        // The record is not consulted here, so a shipped file that the user deleted comes back at
        // the next start.
        if (!platform::exists(target)) {
            std::ignore = platform::create_directories(platform::parent_path(target));
            return write(key, target, content) ? Placement::Installed : Placement::LeftAlone;
        }

        const auto record = digests_.find(key);
        // Without a record the file counts as the user's, even if its bytes equal ours.
        if (record == digests_.end())
            return Placement::LeftAlone;
        const auto present = platform::read_file(target);
        if (!present)
            return Placement::LeftAlone;
        // Say the record is A. A file that hashes to A is replaced by the new content, and the
        // record becomes B. A file that hashes to C stays, and so does record A; if the user puts
        // the old text back, updates resume.
        if (sha256_hex(*present) != record->second)
            return Placement::UserModified;
        // Updated means that the file was ours, not that its bytes changed: equal content is not
        // written again.
        return write(key, target, content) ? Placement::Updated : Placement::LeftAlone;
    }

private:
    using Digests = std::map<std::string, std::string>;

    static std::string path() { return platform::join_path(claude_dir(), ".kvaro-manifest.json"); }

    // The digest is recorded only after the write succeeded. The other way round, a failed write
    // would leave the old file beside a new digest, and it would look changed by the user.
    Result<void> write(const std::string& key, const std::string& target, std::string_view content) {
        TRY(save_if_different(target, content));
        digests_[key] = sha256_hex(content);
        return {};
    }

    Digests digests_;
};

// The noun brings its own leading space: " agent" gives "installed agent: a.md", and an empty one
// gives "installed: rules/a.md". LeftAlone is not logged.
void log_placement(Placement placement, std::string_view noun, std::string_view name) {
    if (placement == Placement::Installed)
        log_error("[Kvaro] installed{}: {}", noun, name);
    else if (placement == Placement::Updated)
        log_error("[Kvaro] updated{}: {}", noun, name);
    else if (placement == Placement::UserModified)
        log_error("[Kvaro] skipped{} (user-modified): {}", noun, name);
}

// Reads the whole archive into memory and hands the bytes over. The label stands for the path in
// messages.
Result<platform::ZipArchive> open_archive(const std::string& path, std::string_view label) {
    std::string bytes = TRY(platform::read_file(path), "cannot open {}: {}", label);
    return TRY(platform::ZipArchive::create(std::move(bytes)), "cannot parse {}: {}", label);
}

// Whether a name, joined to a folder, stays below it. Backslashes count as slashes. The added
// slashes let ".." match only as a whole part, also at either end: "a/.." is refused, "a..b" is
// not. A colon in second place means a drive, as in "C:x".
bool stays_inside(std::string_view name) {
    const std::string path = replace_all(name, "\\", "/");
    const bool has_drive = path.find(':') == 1;
    return !path.starts_with('/') && !has_drive && !("/" + path + "/").contains("/../");
}

/// Nothing for a folder, or for the litter that a Mac leaves in archives.
std::optional<std::string> file_entry_name(const platform::ZipArchive& archive, std::size_t index) {
    // An entry that cannot be looked up is skipped as well, and so is any kind other than a plain
    // file.
    const auto entry = archive.entry(index);
    if (!entry || entry->kind != platform::FileKind::File || entry->name.contains("__MACOSX") ||
        entry->name.contains(".DS_Store"))
        return std::nullopt;
    return entry->name;
}

/// Where in ~/.claude an entry of the defaults belongs, if anywhere.
std::optional<std::string> defaults_destination(const std::optional<std::string>& name) {
    // "folder/skills/a/b.md" gives "skills/a/b.md" and "folder/a.md" gives "a.md", but
    // "folder/other/a.md" gives nothing, as only three subfolders are accepted.
    const auto path = name ? strip_prefix(*name, "folder/") : std::nullopt;
    if (!path || !stays_inside(*path))
        return std::nullopt;
    if (path->starts_with("skills/") || path->starts_with("agents/") || path->starts_with("rules/") ||
        !path->contains('/'))
        return std::string(*path);
    return std::nullopt;
}

// Derives two files from the skill paths: the list of built-in slugs and an index with one line
// for each file. "skills/a/x.md" and "skills/a/y.md" give the slug "a" once and two index lines.
void describe_skills(Manifest& manifest, const std::set<std::string>& skill_files) {
    std::set<std::string_view> slugs;
    std::string index(embedded::skill_index_header);
    for (const std::string& file : skill_files) {
        // Every path here starts with "skills/", so there is a second part. The slugs are views
        // into the strings of `skill_files`, which must outlive them.
        slugs.insert(split(file, '/')[1]);
        index += fmt::format("@{}\n", file);
    }
    // A doubled slash, as in "skills//x", would leave an empty slug.
    slugs.erase("");

    const std::vector<std::string> builtin(slugs.begin(), slugs.end());
    // This list bypasses the manifest, so changes made to it by hand are replaced, while an edited
    // index below is kept. The sets are sorted, so the same skills give the same text and an
    // unchanged list is not saved again.
    std::ignore = save_if_different(builtin_skills_path(), json::to_pretty_text(builtin));

    const std::string index_name = platform::file_name(skill_index_path());
    const Placement placement = manifest.place(index_name, index);
    if (placement == Placement::Installed || placement == Placement::Updated)
        log_error("[Kvaro] generated: {}", index_name);
}

Result<void> unpack_defaults(const std::string& path) {
    if (!platform::exists(path))
        return fail("defaults zip not found at {}", path);
    // Asked before claude_dir() is used, so that a missing home folder is reported as such.
    TRY(platform::profile_dir(), "home_dir error: {}");
    TRY(platform::create_directories(claude_dir()), "cannot create ~/.claude: {}");
    const auto archive = TRY(open_archive(path, "zip"));

    Manifest manifest = Manifest::load();
    std::set<std::string> skill_files;
    for (std::size_t index = 0; index < archive.entry_count(); ++index) {
        const auto key = defaults_destination(file_entry_name(archive, index));
        if (!key)
            continue;
        // Collected before the file is placed, so the index also names skills that the user has
        // changed.
        if (key->starts_with("skills/"))
            skill_files.insert(*key);
        // An entry that cannot be read is passed over, and the rest are still unpacked.
        if (const auto content = archive.read(index))
            log_placement(manifest.place(*key, *content), "", *key);
    }
    // Must come before the manifest is saved, as it records the digest of the index there.
    if (!skill_files.empty())
        describe_skills(manifest, skill_files);
    manifest.save();
    return {};
}

Result<void> unpack_agents(const std::string& path) {
    if (!platform::exists(path))
        return fail("agents.zip not found at {}", path);
    TRY(platform::profile_dir(), "home_dir error (agents): {}");
    TRY(platform::create_directories(default_agents_dir()), "cannot create ~/.claude/agents/default: {}");
    // Nothing is unpacked into this folder; it is only made to exist.
    TRY(platform::create_directories(custom_agents_dir()), "cannot create ~/.claude/agents/custom: {}");
    const auto archive = TRY(open_archive(path, "agents.zip"));

    Manifest manifest = Manifest::load();
    for (std::size_t index = 0; index < archive.entry_count(); ++index) {
        const auto name = file_entry_name(archive, index);
        // Only Markdown files at the top of the archive count: "a.md" is placed as
        // agents/default/a.md, "x/a.md" is skipped. The last test also catches names such as
        // "..\a.md", which hold no forward slash.
        if (!name || !name->ends_with(".md") || name->contains('/') || !stays_inside(*name))
            continue;
        if (const auto content = archive.read(index))
            log_placement(manifest.place("agents/default/" + *name, *content), " agent", *name);
    }
    manifest.save();
    return {};
}

}  // namespace

// A failure is logged and goes no further, so the caller carries on without the defaults.
void install_claude_defaults(const App& app) {
    if (auto done = unpack_defaults(platform::join_path(app.deployment().resources_dir, "claude-defaults.zip")); !done)
        log_error("[Kvaro] {}", done.error());
}

void install_shipped_agents(const App& app) {
    if (auto done = unpack_agents(platform::join_path(app.deployment().resources_dir, "agents.zip")); !done)
        log_error("[Kvaro] {}", done.error());
}

}  // namespace kvaro
