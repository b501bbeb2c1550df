import * as api from "../api";
import { accounts } from "../google/accounts";
import { useAsync } from "../lib/hooks";
import { settings, updateSettings } from "../settings/store";
import { useTextSetting } from "../settings/useTextSetting";
import { Section, Select, TextField, type Option } from "../ui";
import { autoJoinMode, type AutoJoinMode } from "./autoJoin";
import { howItRecords } from "./JoinControls";

const browsers: Option[] = [
  { value: "", label: "Automatic" },
  { value: "chrome", label: "Google Chrome" },
  { value: "edge", label: "Microsoft Edge" },
  { value: "brave", label: "Brave" },
  { value: "chromium", label: "Chromium" },
];

const modes: Option<AutoJoinMode>[] = [
  { value: "off", label: "Off" },
  { value: "confirm", label: "Ask me first" },
  { value: "auto", label: "Join without asking" },
];

function browserHint(browser: string, hasChrome = true) {
  if (browser === "") return hasChrome ? "Google Chrome is used." : "No Chrome, so Chromium is tried.";
  if (browser === "chrome" && !hasChrome) return "Google Chrome was not found. Install it, or choose another.";
}

export function NotetakerSettings() {
  const name = useTextSetting("meet_bot_display_name");
  const hasChrome = useAsync(api.checkChromeInstalled).value;
  const browser = settings.value?.meet_bot_browser?.trim().toLowerCase() ?? "";
  return (
    <Section title="Notetaker" description={howItRecords}>
      <TextField
        label="Notetaker’s name"
        placeholder="Kvaro Notetaker"
        hint="What the others in the call see."
        {...name}
      />
      <Select
        label="Browser"
        hint={browserHint(browser, hasChrome)}
        options={browsers}
        value={browser}
        onChange={(value) => updateSettings({ meet_bot_browser: value || undefined })}
      />
      <Select
        label="Auto-join"
        hint={
          accounts.value.length > 0
            ? "As a meeting begins in a calendar that you show, unless you have declined it. An unanswered invitation asks first."
            : "Needs your calendar: sign in under Settings › Google."
        }
        options={modes}
        value={autoJoinMode(settings.value)}
        onChange={(mode) => updateSettings({ meet_auto_join_mode: mode, meet_auto_join_enabled: mode !== "off" })}
      />
    </Section>
  );
}
