import icon from "../../../resources/icons/kvaro.svg";
import * as api from "../api";
import { useAsync } from "../lib/hooks";
import { Loaded, Section } from "../ui";

export function AboutSection() {
  const version = useAsync(api.appVersion);
  return (
    <Section>
      <div class="about row">
        <img src={icon} alt="" width={64} height={64} />
        <div>
          <h2>Kvaro</h2>
          <p class="muted">Your notes, with an assistant beside them.</p>
          <Loaded state={version}>{(number) => <small class="muted selectable">Version {number}</small>}</Loaded>
        </div>
      </div>
    </Section>
  );
}
