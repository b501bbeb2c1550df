/** What Google and Dropbox answer a refused request with. */
interface Refusal {
  error?: string | { message?: string };
  error_description?: string;
  /** Dropbox's tags, from the argument at fault to the reason: "path/not_found/..". */
  error_summary?: string;
}

function messageOf({ error, error_description, error_summary }: Refusal): string | undefined {
  if (error_summary) {
    const reason = error_summary.replace(/^(path|from|to)(_\w+)?\/(?=\w)|[/.]+$/g, "");
    return reason.replaceAll("_", " ").replaceAll("/", ": ");
  }
  if (typeof error !== "string") return error?.message;
  return error_description ? `${error_description} (${error})` : error;
}

function readableBody(body: string): string {
  try {
    return messageOf(JSON.parse(body)) || body;
  } catch {
    return body;
  }
}

/**
 * A failure as the user should read it. The back end rejects with a plain text, which may end in a server's JSON or
 * in the scheduler's own report; the page's code rejects with an `Error`.
 */
export function errorText(error: unknown): string {
  return (error instanceof Error ? error.message : String(error))
    .replace(/^([^{]*\b[45]\d\d\b[^{]*: )(\{[^]*)/, (_, start, body) => start + readableBody(body))
    .replace(/schtasks \/Create(?: error| failed): (?:ERROR: )?/, "The schedule could not be set up. ")
    .replace(/schtasks \/Change(?: failed)?: (?:ERROR: )?/, "The schedule could not be switched on or off. ")
    .trimEnd();
}
