import { Dialog, Markdown, showOverlay } from "../ui";

/**
 * Shows one of the set-up guides of docs/, which the page carries so that they are at hand however Kvaro was
 * installed. Their own heading gives way to the dialog's title.
 */
export const showGuide = (title: string, text: string) =>
  showOverlay((close) => (
    <Dialog title={title} wide onClose={close}>
      <Markdown text={text.replace(/^# .*\n+/, "")} />
    </Dialog>
  ));
