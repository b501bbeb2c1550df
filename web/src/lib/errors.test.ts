import { expect, test } from "vitest";
import { errorText } from "./errors";

test.each([
  [
    'Drive API error (403): {\n "error": {"code": 403, "message": "Costs $1."}\n}\n',
    "Drive API error (403): Costs $1.",
  ],
  [
    'Token exchange failed (401): {"error": "invalid_client", "error_description": "Unauthorized"}',
    "Token exchange failed (401): Unauthorized (invalid_client)",
  ],
  [
    'Dropbox move error (409 Conflict): {"error_summary": "from_lookup/not_found/..", "error": {".tag": "from_lookup"}}',
    "Dropbox move error (409 Conflict): not found",
  ],
  ['Dropbox HTTP 409: {"error_summary": "path/conflict/file/"}', "Dropbox HTTP 409: conflict: file"],
  ['Dropbox HTTP 429: {"error_summary": "too_many_requests/."}', "Dropbox HTTP 429: too many requests"],
  ["schtasks /Create error: ERROR: No cron.\n ", "The schedule could not be set up. No cron."],
  ["schtasks /Change: ERROR: No cron.\n", "The schedule could not be switched on or off. No cron."],
])("words %j for the user", (raw, readable) => {
  expect(errorText(raw)).toBe(readable);
});

test.each(['Upload failed (500): {"error": {"mess', 'Upload failed (500): {"why": 1}', 'Bad file: {"error": "x"}'])(
  "leaves %j whole",
  (raw) => expect(errorText(new Error(raw))).toBe(raw),
);
