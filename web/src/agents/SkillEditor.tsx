import * as api from "../api";
import { editorDraft, EditorPage, TextField } from "../ui";
import { isIdentifier } from "./definition";
import { Instructions } from "./Instructions";
import { createSkill, type Skill } from "./store";

interface Subject {
  /** Without a skill, it makes a new one. */
  skill?: Skill;
  content?: string;
}

export const skillDraft = editorDraft<Subject, { name: string; text: string }>("skill");

export function SkillEditor({ skill, content = "", onClose }: Subject & { onClose: () => void }) {
  const { fields, edit, changed } = skillDraft.useFields({ skill, content }, { name: "", text: content });
  const { name, text } = fields;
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
      changed={changed}
      save={skill?.builtIn ? undefined : save}
      onClose={onClose}
    >
      {!skill && (
        <TextField
          label="Name"
          placeholder="weekly-review"
          value={name}
          onChange={(name) => edit({ name })}
          error={slug && !isIdentifier(slug) ? "Use only letters, numbers, hyphens and underscores." : undefined}
        />
      )}
      <Instructions
        placeholder="Say when to use this skill, then the steps to follow."
        value={text}
        onChange={(text) => edit({ text })}
        readOnly={skill?.builtIn}
      />
    </EditorPage>
  );
}
