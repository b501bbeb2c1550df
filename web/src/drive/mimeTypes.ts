import { extensionOf } from "../notes/names";

const office = "application/vnd.openxmlformats-officedocument";

const types: Record<string, string> = {
  ".csv": "text/csv",
  ".docx": `${office}.wordprocessingml.document`,
  ".gif": "image/gif",
  ".jpeg": "image/jpeg",
  ".jpg": "image/jpeg",
  ".json": "application/json",
  ".md": "text/markdown",
  ".pdf": "application/pdf",
  ".png": "image/png",
  ".pptx": `${office}.presentationml.presentation`,
  ".svg": "image/svg+xml",
  ".txt": "text/plain",
  ".webp": "image/webp",
  ".xlsx": `${office}.spreadsheetml.sheet`,
};

export const mimeTypeOf = (name: string) => types[extensionOf(name).toLowerCase()] ?? "application/octet-stream";
