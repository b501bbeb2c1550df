export { listen, type Events } from "./bridge";
export * from "./settings";
export * from "./shell";
