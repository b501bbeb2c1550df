import { useState } from "preact/hooks";
import { attempt, Button, ListRow, Section, TextField } from "../ui";
import { JoinBadge, myselfHint, RecordingNote } from "./JoinControls";
import { isLive, isMeetLink, joins, linkTarget, requestJoin, type Role } from "./joins";

/** Below the field stands the meeting that Kvaro is in, or else the last one. */
export function JoinByLink() {
  const [text, setText] = useState("");
  const target = linkTarget(text);
  const starting = joins.value.find(({ phase }) => phase === "starting");
  const shown = starting ?? joins.value.find(isLive) ?? joins.value.at(-1);

  async function join(role: Role) {
    if (!target.url || starting) return;
    if (await requestJoin(target, role)) setText((now) => (now === text ? "" : now));
  }

  return (
    <Section>
      <TextField
        label="Meeting link"
        placeholder="A Google Meet or Microsoft Teams link"
        hint={<RecordingNote />}
        value={text}
        onChange={setText}
        onKeyDown={({ key }) => key === "Enter" && attempt(() => join("notetaker"))}
      >
        <Button variant="primary" disabled={!target.url || Boolean(starting)} onClick={() => join("notetaker")}>
          Send notetaker
        </Button>
        <Button
          title={myselfHint}
          disabled={!isMeetLink(target.url) || Boolean(starting)}
          onClick={() => join("myself")}
        >
          Join as myself
        </Button>
      </TextField>
      {shown && (
        <ListRow icon="video" title={shown.title} detail={shown.url}>
          <JoinBadge {...shown} />
        </ListRow>
      )}
    </Section>
  );
}
