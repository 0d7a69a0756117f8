// The browser's fixed frame: the sidebar and the header.
export { Header } from './Header';
export { Sidebar } from './Sidebar';
