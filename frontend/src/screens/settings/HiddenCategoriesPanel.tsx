// The categories of one content type of the selected playlist, each shown or hidden with a click.
import { Eye, EyeOff } from 'lucide-react';
import type { ContentKind } from '../../api-types';
import { useTranslate } from '../../i18n';
import { useAppStore } from '../../store';
import { CONTENT_TYPE_LABELS } from './tiles';
import { useCategories } from './use-categories';

export function HiddenCategoriesPanel({ contentType }: { contentType: ContentKind }) {
  const t = useTranslate();
  const playlistId = useAppStore((s) => s.selectedPlaylistId);
  const hiddenList = useAppStore((s) => s.hiddenCategories[contentType]);
  const toggleHiddenCategory = useAppStore((s) => s.toggleHiddenCategory);
  const setHiddenCategories = useAppStore((s) => s.setHiddenCategories);
  const { loading, categories } = useCategories(playlistId, contentType);

  const hidden = new Set(hiddenList);
  const allHidden = categories.every((name) => hidden.has(name));

  let body;
  if (loading) body = <p className="text-sm text-neutral-500">{t('common.loading')}</p>;
  else if (categories.length === 0) body = <p className="text-sm text-neutral-500">{t('cats.empty')}</p>;
  else
    body = (
      <div className="thin-scroll flex max-h-80 flex-col gap-1 overflow-y-auto pr-1">
        {categories.map((name) => {
          const isHidden = hidden.has(name);
          return (
            <button
              key={name}
              type="button"
              onClick={() => toggleHiddenCategory(contentType, name)}
              className="flex items-center justify-between gap-3 rounded-lg bg-white/5 px-3 py-2 text-left text-sm hover:bg-white/10"
            >
              <span className={`min-w-0 truncate ${isHidden ? 'text-neutral-500 line-through' : 'text-neutral-200'}`}>
                {name}
              </span>
              {isHidden ? (
                <EyeOff size={15} className="shrink-0 text-neutral-500" />
              ) : (
                <Eye size={15} className="shrink-0 text-violet-400" />
              )}
            </button>
          );
        })}
      </div>
    );

  return (
    <div className="flex flex-col gap-3">
      <p className="text-sm text-neutral-400">
        {t('cats.of')} <span className="text-neutral-100">{CONTENT_TYPE_LABELS[contentType]}</span> {t('cats.hint')}
      </p>
      {!loading && categories.length > 0 && (
        <button
          type="button"
          onClick={() => setHiddenCategories(contentType, allHidden ? [] : categories)}
          className="flex w-full items-center justify-center gap-2 rounded-xl bg-white/5 py-2 text-sm text-neutral-200 hover:bg-white/10"
        >
          {allHidden ? <Eye size={15} /> : <EyeOff size={15} />}
          {t(allHidden ? 'cats.showAll' : 'cats.hideAll')}
        </button>
      )}
      {body}
      {hiddenList.length > 0 && (
        <p className="text-xs text-neutral-500">
          {hiddenList.length} {t(hiddenList.length === 1 ? 'cats.hiddenOne' : 'cats.hiddenMany')}
        </p>
      )}
    </div>
  );
}
