export { listen, type Events } from "./bridge";
export * from "./agents";
export * from "./chat";
export * from "./git";
export * from "./settings";
export * from "./shell";
export * from "./vault";
