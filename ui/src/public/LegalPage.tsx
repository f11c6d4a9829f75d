// The privacy and terms texts: title, revision date, then each headed section in catalogue order.
import { useMessages } from "use-intl";

interface Section {
  title: string;
  text?: string;
  items?: Record<string, string>;
}

type LegalGroup = { title: string; lastUpdated: string } & Record<string, unknown>;

/** The group's sections in catalogue order: every member with a title, after title and date. */
export function legalSections(group: LegalGroup): [string, Section][] {
  return Object.entries(group).filter(
    (entry): entry is [string, Section] =>
      typeof entry[1] === "object" && entry[1] !== null && typeof (entry[1] as Section).title === "string",
  );
}

function LegalPage({ name }: { name: "privacy" | "terms" }) {
  const group = (useMessages() as Record<string, LegalGroup>)[name];
  return (
    <article data-testid={`legal-${name}`} className="mx-auto max-w-3xl px-4 py-16">
      <h1 className="text-4xl font-bold tracking-tight">{group.title}</h1>
      <p className="mt-2 text-sm text-muted-foreground">{group.lastUpdated}</p>
      {legalSections(group).map(([key, section]) => (
        <section key={key} className="mt-8">
          <h2 className="text-xl font-semibold">{section.title}</h2>
          {section.text && <p className="mt-2 text-muted-foreground">{section.text}</p>}
          {section.items && (
            <ul className="mt-2 list-disc space-y-1 ps-6 text-muted-foreground">
              {Object.entries(section.items).map(([k, item]) => (
                <li key={k}>{item}</li>
              ))}
            </ul>
          )}
        </section>
      ))}
    </article>
  );
}

export const PrivacyPage = () => <LegalPage name="privacy" />;
export const TermsPage = () => <LegalPage name="terms" />;
