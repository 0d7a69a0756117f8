// The live channel list of the browser.
export { ChannelList } from './ChannelList';
