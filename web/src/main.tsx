// Before the editor, which looks for them as it loads.
import "./lib/idle";
import { render } from "preact";
import { App } from "./app/App";

render(<App />, document.body);
