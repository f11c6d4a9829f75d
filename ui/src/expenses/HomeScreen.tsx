// The Home screen: recorder, filters, goal and summary cards, charts, the expense table and
// the add, edit and delete dialogs.
import { useEffect, useMemo, useRef, useState } from "react";
import { useMutation, useQueryClient } from "@tanstack/react-query";
import { useTranslations } from "use-intl";
import type { HomeExpense } from "@/backend/types";
import { Separator } from "@/components/separator";
import { Skeleton } from "@/components/skeleton";
import { BankImportEntry } from "@/import/BankImportEntry";
import { useCurrentLocale } from "@/i18n/useLocale";
import { todayLocal } from "@/lib/calendarDate";
import { markTimeline } from "@/lib/timeline";
import { newUuid } from "@/lib/uuid";
import { VoiceExpenseRecorder } from "@/voice/VoiceExpenseRecorder";
import { PageHeader, PageTitle } from "@/workspace/PageHeader";
import { invalidateExpenseFigures } from "@/workspace/queryClient";
import { currentUserId, insertExpense, softDeleteExpense, updateExpense } from "./api";
import { DeleteExpenseDialog } from "./DeleteExpenseDialog";
import { ALL_WALLETS, deriveHome, pagerAfter, type PagerState } from "./derive";
import {
  currencyList,
  defaultCurrency,
  emptyForm,
  formFromExpense,
  insertPayload,
  softDeletePayload,
  updatePayload,
  type ExpenseFormValues,
} from "./expenseForm";
import { ExpenseFormDialog } from "./ExpenseFormDialog";
import { ExpenseTable } from "./ExpenseTable";
import { CategoryBars, CategoryRing, DailyChart } from "./HomeCharts";
import { GoalCards, SummaryCards } from "./HomeCards";
import { HomeFilters } from "./HomeFilters";
import { homeDrawn } from "./homeReads";
import { useHomeQueries } from "./useHomeQueries";

export function HomeScreen() {
  const t = useTranslations("account.expenses");
  const locale = useCurrentLocale();
  const queryClient = useQueryClient();

  const [preset, setPreset] = useState<string>("currentMonth");
  const [walletFilter, setWalletFilter] = useState<string>(ALL_WALLETS);
  const [pager, setPager] = useState<PagerState>({ page: 1, count: 0 });

  const today = todayLocal();
  const data = useHomeQueries(preset, today);
  const view = useMemo(() => {
    if (!data.loading) markTimeline("derive-start");
    const derived = deriveHome({
      expenses: data.expenses,
      categories: data.categories,
      wallets: data.wallets,
      settings: data.settings,
      exchangeRates: data.exchangeRates,
      preset,
      walletFilter,
      today,
    });
    if (!data.loading) markTimeline("derive-done");
    return derived;
  }, [
    data.loading,
    data.expenses,
    data.categories,
    data.wallets,
    data.settings,
    data.exchangeRates,
    preset,
    walletFilter,
    today,
  ]);

  // Back to page 1 whenever the number of filtered expenses changes.
  const current = pagerAfter(pager, view.count);
  if (current.page !== pager.page || current.count !== pager.count) setPager(current);

  const currencies = currencyList(data.settings);
  const main = view.conversion.main;

  // Add form: every opening starts from the defaults (today, the currency of the last saved
  // expense, else the main one); what was typed into an opening that was closed is dropped.
  const [addOpen, setAddOpen] = useState(false);
  const [addCurrency, setAddCurrency] = useState("");
  // The new expense's id, made when the form opens and kept through that opening: a Save
  // repeated after a lost answer sends the same id and cannot store a second row.
  const [addId, setAddId] = useState<string>(() => newUuid());
  // Which opening a save belongs to: a save that ends after its form was closed and opened
  // again must not close (or clear) the new opening.
  const addOpening = useRef(0);

  const [editOpen, setEditOpen] = useState(false);
  const [editing, setEditing] = useState<HomeExpense | null>(null);
  const editOpening = useRef(0);

  const [deleteOpen, setDeleteOpen] = useState(false);
  const [deleting, setDeleting] = useState<HomeExpense | null>(null);

  const invalidateExpenses = () => invalidateExpenseFigures(queryClient);

  const addMutation = useMutation({
    retry: 0,
    mutationFn: async ({ id, values }: { id: string; values: ExpenseFormValues; opening: number }) => {
      const userId = await currentUserId();
      await insertExpense(insertPayload(id, userId, values, data.exchangeRates));
    },
    onSuccess: (_r, { values, opening }) => {
      void invalidateExpenses();
      // The next entry keeps the currency just used.
      setAddCurrency(values.currency);
      if (opening === addOpening.current) setAddOpen(false);
    },
  });

  const editMutation = useMutation({
    retry: 0,
    mutationFn: async ({ id, values }: { id: string; values: ExpenseFormValues; opening: number }) => {
      await updateExpense(id, updatePayload(values, data.exchangeRates));
    },
    onSuccess: (_r, { opening }) => {
      void invalidateExpenses();
      if (opening === editOpening.current) setEditOpen(false);
    },
  });

  const deleteMutation = useMutation({
    retry: 0,
    mutationFn: async (id: string) => {
      await softDeleteExpense(id, softDeletePayload());
    },
    onSuccess: () => {
      void invalidateExpenses();
      setDeleteOpen(false);
    },
  });

  // An opening shows no error line of an earlier one; a save still running keeps its state.
  const openAdd = () => {
    addOpening.current++;
    setAddId(newUuid());
    if (!addMutation.isPending) addMutation.reset();
    setAddOpen(true);
  };
  const openEdit = (e: HomeExpense) => {
    editOpening.current++;
    if (!editMutation.isPending) editMutation.reset();
    setEditing(e);
    setEditOpen(true);
  };
  const openDelete = (e: HomeExpense) => {
    setDeleting(e);
    setDeleteOpen(true);
  };

  useEffect(() => {
    if (data.loading) return;
    markTimeline("home-committed");
    homeDrawn();
  }, [data.loading]);

  if (data.loading) return <HomeSkeleton />;

  return (
    <div className="flex flex-col gap-6" data-testid="home-screen">
      <PageHeader>
        <PageTitle>{t("title")}</PageTitle>
        <BankImportEntry categories={data.categories} wallets={data.wallets} settings={data.settings} exchangeRates={data.exchangeRates} />
      </PageHeader>

      <VoiceExpenseRecorder
        categories={data.categories}
        wallets={data.wallets}
        settings={data.settings}
        currencies={data.currencies}
        exchangeRates={data.exchangeRates}
        onManualEntry={openAdd}
      />

      <Separator />

      <section className="flex flex-col gap-6">
        <h2 className="text-xl font-semibold">{t("dashboardSectionTitle")}</h2>
        <HomeFilters
          preset={preset}
          onPreset={setPreset}
          wallets={data.wallets}
          walletFilter={walletFilter}
          onWallet={setWalletFilter}
        />
        <GoalCards goals={view.goals} currency={main} locale={locale} />
        <SummaryCards
          total={view.total}
          count={view.count}
          topCategory={view.topCategory}
          currency={main}
          locale={locale}
        />
        {view.count > 0 && (
          <>
            <DailyChart points={view.daily} interval={view.dailyLabelInterval} currency={main} locale={locale} />
            <div className="grid grid-cols-1 gap-4 md:grid-cols-2">
              <CategoryRing slices={view.slices} total={view.ringTotal} currency={main} locale={locale} />
              <CategoryBars slices={view.slices} currency={main} locale={locale} />
            </div>
          </>
        )}
        <ExpenseTable
          rows={view.filtered}
          page={current.page}
          onPage={(page) => setPager({ page, count: view.count })}
          categoriesById={view.categoriesById}
          walletsById={view.walletsById}
          onEdit={openEdit}
          onDelete={openDelete}
        />
      </section>

      <ExpenseFormDialog
        mode="add"
        open={addOpen}
        onOpenChange={setAddOpen}
        initial={emptyForm(addCurrency, today)}
        fallbackCurrency={defaultCurrency(data.settings)}
        currencies={currencies}
        categories={data.categories}
        wallets={data.wallets}
        running={addMutation.isPending}
        failed={addMutation.isError}
        onSave={(values) => addMutation.mutate({ id: addId, values, opening: addOpening.current })}
      />
      <ExpenseFormDialog
        mode="edit"
        open={editOpen}
        onOpenChange={setEditOpen}
        initial={editing ? formFromExpense(editing) : emptyForm("", today)}
        fallbackCurrency={defaultCurrency(data.settings)}
        currencies={currencies}
        categories={data.categories}
        wallets={data.wallets}
        running={editMutation.isPending}
        failed={editMutation.isError}
        onSave={(values) => editing && editMutation.mutate({ id: editing.id, values, opening: editOpening.current })}
      />
      <DeleteExpenseDialog
        expense={deleting}
        open={deleteOpen}
        onOpenChange={setDeleteOpen}
        running={deleteMutation.isPending}
        failed={deleteMutation.isError}
        onConfirm={() => deleting && deleteMutation.mutate(deleting.id)}
      />
    </div>
  );
}

function HomeSkeleton() {
  return (
    <div className="flex flex-col gap-6" data-testid="home-loading">
      <div className="flex items-center justify-between">
        <Skeleton className="h-8 w-40" />
        <Skeleton className="h-9 w-32" />
      </div>
      <div className="grid grid-cols-1 gap-4 sm:grid-cols-3">
        <Skeleton className="h-28" />
        <Skeleton className="h-28" />
        <Skeleton className="h-28" />
      </div>
      <Skeleton className="h-64" />
      <Skeleton className="h-96" />
    </div>
  );
}

export default HomeScreen;
