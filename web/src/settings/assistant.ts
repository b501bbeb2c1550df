import type { ThinkingLevel } from "../api";
import type { Option } from "../ui";

export const models: Option[] = [
  { value: "claude-sonnet-4-6", label: "Sonnet 4.6" },
  { value: "claude-opus-4-6", label: "Opus 4.6" },
  { value: "claude-haiku-4-5", label: "Haiku 4.5" },
  { value: "claude-sonnet-4-5", label: "Sonnet 4.5" },
  { value: "claude-opus-4-5", label: "Opus 4.5" },
  { value: "claude-haiku-4-0", label: "Haiku 4.0" },
];

export const thinkingLevels: (Option<ThinkingLevel> & { tokens: number })[] = [
  { value: "none", label: "None", tokens: 0 },
  { value: "low", label: "Low", tokens: 1024 },
  { value: "normal", label: "Normal", tokens: 4096 },
  { value: "high", label: "High", tokens: 16000 },
  { value: "max", label: "Maximum", tokens: 32000 },
];
