// The categories of one content type of the selected playlist, asked again when either changes.
import { useEffect, useState } from 'react';
import { api } from '../../api';
import type { ContentKind } from '../../api-types';

export interface CategoriesState {
  loading: boolean;
  categories: string[];
}

interface Answer {
  request: string;
  categories: string[];
}

export function useCategories(playlistId: number | null, contentType: ContentKind): CategoriesState {
  const request = `${playlistId ?? ''}:${contentType}`;
  const [answer, setAnswer] = useState<Answer | null>(null);

  useEffect(() => {
    // An answer for an earlier request, or one that arrives after the panel closed, is dropped.
    let current = true;
    const keep = (categories: string[]) => {
      if (current) setAnswer({ request, categories });
    };
    api.listCategories(playlistId, contentType).then(keep, () => keep([]));
    return () => {
      current = false;
    };
  }, [playlistId, contentType, request]);

  // Until the answer to the current request arrives, the panel shows that it is loading.
  if (answer === null || answer.request !== request) return { loading: true, categories: [] };
  return { loading: false, categories: answer.categories };
}
