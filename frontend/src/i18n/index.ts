// Spanish and English texts of the interface.
export { TEXTS_EN, TEXTS_ES } from './texts';
export {
  lookupText,
  setDocumentLanguage,
  translate,
  translateCurrent,
  useTranslate,
  type TextParams,
} from './translate';
export { useDocumentLanguage } from './use-document-language';
