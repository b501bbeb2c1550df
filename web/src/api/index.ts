export { listen, type Events } from "./bridge";
export * from "./agents";
export * from "./calendar";
export * from "./chat";
export * from "./git";
export * from "./google";
export * from "./settings";
export * from "./shell";
export * from "./vault";
