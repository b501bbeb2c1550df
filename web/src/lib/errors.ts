/** The back end rejects with a plain text, the page's own code with an `Error`. */
export function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
