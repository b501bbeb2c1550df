import { useState } from "preact/hooks";
import * as api from "../api";
import { EditorPage, TextField } from "../ui";
import { isIdentifier } from "./definition";
import { Instructions } from "./Instructions";
import { createSkill, type Skill } from "./store";

interface SkillEditorProps {
  /** Without a skill, it makes a new one. */
  skill?: Skill;
  content?: string;
  onClose: () => void;
}

export function SkillEditor({ skill, content = "", onClose }: SkillEditorProps) {
  const [name, setName] = useState("");
  const [text, setText] = useState(content);
  const slug = name.trim();

  const save = skill
    ? { run: () => api.saveSkillContent(skill.slug, text), disabled: false }
    : { run: () => createSkill(slug, text), disabled: !isIdentifier(slug) };
  return (
    <EditorPage
      title={skill?.slug ?? "New skill"}
      description={
        skill?.builtIn ? "This skill is built in and cannot be changed." : "Teach your agents how to do one job."
      }
      changed={slug !== "" || text !== content}
      save={skill?.builtIn ? undefined : save}
      onClose={onClose}
    >
      {!skill && (
        <TextField
          label="Name"
          placeholder="weekly-review"
          value={name}
          onChange={setName}
          error={slug && !isIdentifier(slug) ? "Use only letters, numbers, hyphens and underscores." : undefined}
        />
      )}
      <Instructions
        placeholder="Say when to use this skill, then the steps to follow."
        value={text}
        onChange={setText}
        readOnly={skill?.builtIn}
      />
    </EditorPage>
  );
}
