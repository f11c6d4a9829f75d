// The Dictionary tab: custom words sent to voice capture as transcription hints. Every
// addition or removal saves the whole list.
import { useState } from "react";
import { BookOpen, Plus, X } from "lucide-react";
import { useTranslations } from "use-intl";
import type { Settings } from "@/backend/types";
import { Button } from "@/components/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/components/card";
import { Input } from "@/components/input";
import { addWord, removeAll, storedList } from "./lists";
import { SaveFailed } from "./SaveFailed";
import { useSettingsSave } from "./useSettingsSave";

export function DictionaryTab({ settings }: { settings: Settings }) {
  const t = useTranslations("account.settings.dictionary");
  const [words, setWords] = useState(() => storedList(settings.dictionary_words));
  const [input, setInput] = useState("");
  const { save, saving, failed } = useSettingsSave(settings.user_id);

  // `onRefused` runs when this write was refused and the stored list is shown again.
  const write = (list: string[], onRefused?: () => void) => {
    setWords(list);
    save({ dictionary_words: list }, (row) => {
      setWords(storedList(row?.dictionary_words));
      onRefused?.();
    });
  };
  const add = () => {
    const next = addWord(words, input);
    if (!next) return;
    const typed = input;
    setInput(next.input);
    // A refused word goes back to the field (unless something new was typed), so it is not lost.
    write(next.list, () => setInput((current) => (current === "" ? typed : current)));
  };

  return (
    <Card data-testid="settings-dictionary">
      <CardHeader>
        <CardTitle className="flex items-center gap-2">
          <BookOpen className="size-5" aria-hidden />
          <h2>{t("title")}</h2>
        </CardTitle>
        <CardDescription>{t("description")}</CardDescription>
      </CardHeader>
      <CardContent className="flex flex-col gap-4">
        <div className="flex gap-2">
          <Input
            value={input}
            placeholder={t("placeholder")}
            aria-label={t("placeholder")}
            onChange={(e) => setInput(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter") {
                e.preventDefault();
                add();
              }
            }}
          />
          <Button variant="outline" size="icon" className="shrink-0" aria-label={t("add")} title={t("add")} disabled={input.trim() === "" || saving} onClick={add}>
            <Plus aria-hidden />
          </Button>
        </div>
        {failed && <SaveFailed />}
        {words.length === 0 ? (
          <p className="text-sm text-muted-foreground" data-testid="dictionary-empty">
            {t("empty")}
          </p>
        ) : (
          <ul className="flex flex-wrap gap-2" data-testid="dictionary-words">
            {words.map((word, i) => (
              <li key={`${i}:${word}`} className="inline-flex max-w-full items-center gap-1 rounded-full border bg-secondary py-1 ps-3 pe-1 text-sm" data-testid="dictionary-word">
                <span className="min-w-0 break-all whitespace-pre-wrap" dir="auto" data-testid="dictionary-word-text">
                  {word}
                </span>
                <button
                  type="button"
                  className="inline-flex size-5 shrink-0 cursor-pointer items-center justify-center rounded-full text-muted-foreground hover:bg-muted hover:text-foreground"
                  aria-label={t("remove")}
                  title={t("remove")}
                  onClick={() => write(removeAll(words, word))}
                >
                  <X className="size-3.5" aria-hidden />
                </button>
              </li>
            ))}
          </ul>
        )}
      </CardContent>
    </Card>
  );
}
