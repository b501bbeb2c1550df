import { beforeEach, expect, test, vi } from "vitest";
import * as api from "../api";
import { signIn } from "./signIn";

vi.mock("../api");
vi.mock("../settings/store", () => ({ reloadSettings: async () => {} }));
vi.mock("../ui", () => ({ showToast: () => {} }));
vi.mock("./accounts", () => ({ activeAccount: { value: { id: "someone" } }, switchAccount: async () => {} }));

type Handler = (payload: never) => void;
let handlers: { name: string; handler: Handler }[];

function emit(name: keyof api.Events, payload: object) {
  for (const listening of handlers.filter((listening) => listening.name === name)) listening.handler(payload as never);
}

/** Resolves once the page waits for the browser of its sign-in `number`, to the end of that sign-in. */
async function waitingFor(number: number) {
  vi.mocked(api.startGoogleOauth).mockResolvedValueOnce({
    auth_url: `https://accounts.test/?client_id=c&n=${number}`,
    port: 1000 + number,
    state: "s",
    sign_in: number,
  });
  const finished = signIn.start();
  await vi.waitFor(() => expect(api.openUrl).toHaveBeenCalledWith(expect.stringContaining(`n=${number}`)));
  return { finished };
}

beforeEach(() => {
  vi.clearAllMocks();
  handlers = [];
  vi.mocked(api.listen).mockImplementation(async (name, handler) => {
    const listening = { name, handler: handler as Handler };
    handlers.push(listening);
    return () => handlers.splice(handlers.indexOf(listening), 1);
  });
  vi.mocked(api.googleExchangeToken).mockResolvedValue({ access_token: "t", expiry: 1, refresh_token: null });
  vi.mocked(api.googleUserInfo).mockResolvedValue({ email: "ann@x.test", name: "Ann", picture: null });
  vi.mocked(api.addGoogleAccount).mockResolvedValue("ann@x.test");
});

test("what the tab of an earlier sign-in brings back does not end the current one", async () => {
  const earlier = await waitingFor(1);
  const state = signIn.state.value;
  if (state.step === "waiting") state.cancel();
  await earlier.finished;
  const current = await waitingFor(2);

  emit("google:auth-error", { message: "access_denied", port: 1001, sign_in: 1 });
  emit("google:auth-code", { code: "old", port: 1001, sign_in: 1 });
  expect(signIn.state.value.step).toBe("waiting");

  emit("google:auth-code", { code: "new", port: 1002, sign_in: 2 });
  await current.finished;
  expect(signIn.state.value).toEqual({ step: "idle" });
  expect(api.googleExchangeToken).toHaveBeenCalledExactlyOnceWith("new", expect.any(String), 1002);
  expect(api.addGoogleAccount).toHaveBeenCalledWith(
    { email: "ann@x.test", name: "Ann", picture: null },
    {
      access_token: "t",
      expiry: 1,
      refresh_token: null,
    },
  );
  expect(api.testGoogleAccessToken).not.toHaveBeenCalled();
  expect(handlers).toEqual([]);
});

test("the current sign-in's own failure ends it", async () => {
  const current = await waitingFor(3);
  emit("google:auth-error", { message: "access_denied", port: 1003, sign_in: 3 });
  await current.finished;
  expect(signIn.state.value).toEqual({
    step: "idle",
    failure: "Access was not granted in the browser, so no account was added.",
  });
});

test("a browser that cannot be started leaves the sign-in waiting for the address opened by hand", async () => {
  vi.mocked(api.openUrl).mockRejectedValueOnce("Failed to start xdg-open: No such file or directory (os error 2)");
  const current = await waitingFor(4);
  await vi.waitFor(() =>
    expect(signIn.state.value).toMatchObject({
      step: "waiting",
      url: "https://accounts.test/?client_id=c&n=4",
      unopened: "Failed to start xdg-open: No such file or directory (os error 2)",
    }),
  );
  emit("google:auth-code", { code: "by-hand", port: 1004, sign_in: 4 });
  await current.finished;
  expect(signIn.state.value).toEqual({ step: "idle" });
});
