// Hands a file made in the page to the web view's download: in the desktop window the host saves
// it in the user's download folder, in a browser it is the browser's own download.
export function downloadFile(blob: Blob, fileName: string, doc: Document = document): void {
  const url = URL.createObjectURL(blob);
  const link = doc.createElement("a");
  link.href = url;
  link.download = fileName;
  link.style.display = "none";
  doc.body.appendChild(link);
  try {
    link.click();
  } finally {
    link.remove();
    // The download holds its own reference to the data once the link has been followed.
    URL.revokeObjectURL(url);
  }
}
