import type { ComponentChildren } from "preact";
import { openSettings } from "../app/navigation";
import { Button, EmptyState } from "../ui";

/** Stands in for a view that needs an account. The children say what signing in brings. */
export function GoogleSignIn({ children = "This needs a Google account." }: { children?: ComponentChildren }) {
  return (
    <EmptyState
      icon="person"
      title="Connect your Google account"
      actions={
        <Button variant="primary" onClick={() => openSettings("google")}>
          Set up Google
        </Button>
      }
    >
      {children}
    </EmptyState>
  );
}
