import "@fontsource-variable/inter/wght.css";
import "./styles/tokens.css";
import "./styles/base.css";
import "./styles/controls.css";
import "./styles/layout.css";
import "./styles/feedback.css";
import { lazy } from "./Loaded";

export * from "./Button";
export * from "./Dialog";
export * from "./draft";
export * from "./EditorPage";
export * from "./fields";
export * from "./Icon";
export * from "./layout";
export * from "./Loaded";
export * from "./Menu";
export { Overlays, showOverlay } from "./overlays";
export * from "./status";
export { attempt, dismissToast, showError, showToast, splitDetail, type Toast, type Tone } from "./toasts";

export const Markdown = lazy(async () => (await import("./markdown/Markdown")).Markdown);
