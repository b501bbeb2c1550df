import { invoke } from "./bridge";

declare module "./bridge" {
  interface Events {
    /** Only for a join that was given an event id. */
    "meet-bot:join-state": { eventId: string; phase: JoinPhase };
    /** A deep link or another start of the program asks to join: nothing starts unless the user agrees. */
    "meet-bot:join-requested": JoinRequest;
    /** For a join from a deep link or the command line. */
    "meet-bot:join-failed": { url: string; error: string };
    /** `stem` is the name of the recording's folder. */
    /** `unwatched` says why the transcriber cannot be watched, which ends it only after long. */
    "meet-transcript:progress": { phase: Track; stem: string; unwatched?: string };
    "meet-transcript:complete": TranscriptOutcome;
    "meet-recording:error": string;
    "meet-recap:stash-pending": PendingRecap;
    "transcript-model-download-progress": DownloadProgress;
    "transcript-tdrz-download-progress": DownloadProgress;
    "whisper-cli:install-progress":
      ({ phase: "downloading" } & DownloadProgress) | { phase: "verifying" | "extracting" };
  }
}

export interface JoinRequest {
  url: string;
  eventId: string | null;
  summary: string | null;
  startMs: number | null;
  endMs: number | null;
  /** A meeting browser or a recording runs, which joining would end. */
  meetingInProgress: boolean;
}

export type JoinPhase = "in_call" | "denied" | "left" | "lobby_timeout" | "page_lost" | "ended";

export interface JoinDetails {
  calendarEventId: string | null;
  calendarEventSummary: string | null;
  eventStartMs: number | null;
  /** The browser is closed just after it. */
  eventEndMs: number | null;
}

export type Track = "system" | "mic";

/** A success has a `transcriptPath` or is `skipped`; a failure has an `error`. */
export interface TranscriptOutcome {
  ok: boolean;
  /** The name of the recording's folder, as in progress. */
  stem: string;
  transcriptPath?: string;
  /** The transcript was saved, but not its copy. */
  exportError?: string;
  /** No words were heard in it. */
  empty?: boolean;
  /** Why each track is missing from the transcript, or ends before the meeting did. */
  failedTracks?: Partial<Record<Track, string>>;
  skipped?: boolean;
  error?: string;
}

export interface PendingRecap {
  meetUrl: string;
  meetingName: string;
  dateLabel: string;
}

/** In bytes. */
export interface DownloadProgress {
  downloaded: number;
  total: number | null;
}

export interface WhisperCliStatus {
  found: boolean;
  path: string | null;
  /** Whether this copy of Kvaro has a transcriber to download. */
  installable: boolean;
}

export interface WhisperModelStatus {
  found: boolean;
  expectedPath: string;
  expectedFilename: string;
}

/** Resolves once the meeting's page is open, not once the bot is let in. It ends the browser of any earlier join. */
export const joinConferenceBot = (joinUrl: string, details: JoinDetails) =>
  invoke("join_conference_bot", { joinUrl, ...details });

/** The same, but in a browser in which the user stays signed in and joins by hand. */
export const joinGoogleMeetUser = (meetUrl: string, details: JoinDetails) =>
  invoke("join_google_meet_user", { meetUrl, ...details });

export const checkChromeInstalled = () => invoke<boolean>("check_chrome_installed");

export const checkWhisperCli = () => invoke<WhisperCliStatus>("check_whisper_cli");

export const installWhisperCli = () => invoke<WhisperCliStatus>("install_whisper_cli");

export const checkWhisperModel = (dir: string, modelSize: string) =>
  invoke<WhisperModelStatus>("check_transcript_whisper_model", { dir, modelSize });

export const checkSpeakerModel = (dir: string, modelSize: string) =>
  invoke<WhisperModelStatus>("check_transcript_whisper_tdrz_model", { dir, modelSize });

export const downloadWhisperModel = (dir: string, modelSize: string) =>
  invoke<WhisperModelStatus>("download_transcript_whisper_model", { dir, modelSize });

/** There is one for the size "small" only. */
export const downloadSpeakerModel = (dir: string, modelSize: string) =>
  invoke<WhisperModelStatus>("download_transcript_whisper_tdrz_model", { dir, modelSize });

/** Every model download that runs then rejects with "Download cancelled". */
export const cancelModelDownload = () => invoke("cancel_model_download");

/** Resolves once its terminal is open. The script fetches the two models that `checkModelsInstalled` looks for. */
export const runSetupScript = (storagePath: string) => invoke("run_setup_script", { storagePath });

export const checkModelsInstalled = (storagePath: string) => invoke<boolean>("check_models_installed", { storagePath });

export const logMeetRecap = (message: string) => invoke("log_meet_recap", { message });

export const logMeetSummary = (message: string) => invoke("log_meet_summary", { message });

/** Makes missing folders, and replaces a file that is there. */
export const writeMeetSummaryFile = (path: string, content: string) =>
  invoke("write_meet_summary_file", { path, content });
