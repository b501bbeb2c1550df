import * as api from "../api";
import { useAsync } from "../lib/hooks";
import { formatDateTime } from "../lib/time";
import { attempt, confirm, EmptyState, IconButton, ListRow, Loaded } from "../ui";
import { currentChat, deleteChat, openChat } from "./store";

export function History({ onOpened }: { onOpened: () => void }) {
  const list = useAsync(api.listConversations);

  async function open(id: string) {
    if (await attempt(() => openChat(id))) onOpened();
  }

  async function remove({ id, title }: api.ConversationSummary) {
    const message = `“${title}” will be deleted for good.`;
    if (!(await confirm({ title: "Delete this conversation?", message, action: "Delete", danger: true }))) return;
    await deleteChat(id);
    list.reload();
  }

  const row = (summary: api.ConversationSummary) => (
    <ListRow
      key={summary.id}
      title={summary.title}
      detail={formatDateTime(summary.updated_at)}
      selected={summary.id === currentChat.value.id}
      onClick={() => open(summary.id)}
    >
      <IconButton icon="trash" label={`Delete “${summary.title}”`} onClick={() => remove(summary)} />
    </ListRow>
  );

  return (
    <div class="chat-history">
      <Loaded state={list}>
        {(summaries) =>
          summaries.length ? summaries.map(row) : <EmptyState icon="history" title="No conversations yet" />
        }
      </Loaded>
    </div>
  );
}
