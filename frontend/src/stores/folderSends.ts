/**
 * The folders this page is sending right now, by name and recipient. The announcement of an
 * outbound folder ("folder-transfer") names its sender only; the page that started the send knows
 * whom it is for, and the folder's card says "to NAME" from this.
 */
const sending: { folderName: string; recipientId: string }[] = [];

/** Notes a send of `folderName` to `recipientId`; the returned function ends the note. */
export function noteFolderSend(folderName: string, recipientId: string): () => void {
  const entry = { folderName, recipientId };
  sending.push(entry);
  return () => {
    const at = sending.indexOf(entry);
    if (at >= 0) sending.splice(at, 1);
  };
}

/** The recipient of the oldest send under way of a folder of that name, if any. */
export function recipientOfFolderSend(folderName: string): string | undefined {
  return sending.find((s) => s.folderName === folderName)?.recipientId;
}
