import type { Ref } from "preact";
import { AgentPicker } from "../agents/AgentPicker";
import { models, thinkingLevels } from "../settings/assistant";
import { settings, updateSettings } from "../settings/store";
import { attempt, IconButton, Select, Switch } from "../ui";
import { pastedImages } from "./clipboard";
import { currentChat, draft, draftImages, sendDraft } from "./store";

const thinkingOptions = thinkingLevels.map(({ value, label }) => ({
  value,
  label: value === "none" ? "No thinking" : `${label} thinking`,
}));

function sendOnEnter(event: KeyboardEvent) {
  if (event.key !== "Enter" || event.shiftKey || event.isComposing) return;
  event.preventDefault();
  void sendDraft();
}

function attachImages({ clipboardData }: ClipboardEvent) {
  void attempt(async () => {
    const images = await pastedImages(clipboardData!);
    draftImages.value = [...draftImages.peek(), ...images];
  }, "The image could not be pasted");
}

function Attachments() {
  return (
    <div class="chat-images">
      {draftImages.value.map((image, index) => (
        <div class="chat-attachment">
          <img src={image} alt="Pasted image" />
          <IconButton
            icon="close"
            variant="normal"
            label="Remove image"
            onClick={() => (draftImages.value = draftImages.peek().toSpliced(index, 1))}
          />
        </div>
      ))}
    </div>
  );
}

function Options() {
  const { selected_model, thinking_budget, auto_approve } = settings.value!;
  return (
    <div class="chat-options">
      <Select
        label="Model"
        hideLabel
        options={models}
        value={selected_model}
        onChange={(value) => updateSettings({ selected_model: value })}
      />
      <Select
        label="Thinking level"
        hideLabel
        options={thinkingOptions}
        value={thinking_budget}
        onChange={(value) => updateSettings({ thinking_budget: value })}
      />
      <Switch label="Auto-approve" value={auto_approve} onChange={(value) => updateSettings({ auto_approve: value })} />
    </div>
  );
}

export function Composer({ inputRef }: { inputRef: Ref<HTMLTextAreaElement> }) {
  const chat = currentChat.value;
  const isEmpty = !draft.value.trim() && !draftImages.value.length;
  return (
    <div class="chat-composer">
      <div class="chat-box">
        <Attachments />
        <div class="chat-draft" data-text={draft.value}>
          <textarea
            ref={inputRef}
            rows={1}
            aria-label="Message"
            placeholder="Ask about your notes…"
            value={draft.value}
            onInput={(event) => (draft.value = event.currentTarget.value)}
            onKeyDown={sendOnEnter}
            onPaste={attachImages}
          />
        </div>
        <div class="row">
          <div class="grow">
            <AgentPicker />
          </div>
          {chat.isRunning.value ? (
            <IconButton icon="stop" variant="normal" label="Stop" onClick={chat.stop} />
          ) : (
            <IconButton
              icon="send"
              variant="primary"
              label="Send"
              disabled={isEmpty}
              onClick={() => void sendDraft()}
            />
          )}
        </div>
      </div>
      <Options />
    </div>
  );
}
