/** The web view leaves images out of a paste event, but lets the page read them while it handles one. */
async function pastedFiles({ files, types }: DataTransfer): Promise<Blob[]> {
  if (files.length || types.includes("text/plain")) return [...files];
  const items = await navigator.clipboard.read();
  return Promise.all(items.filter((item) => item.types.includes("image/png")).map((item) => item.getType("image/png")));
}

const readAsAddress = (file: Blob) =>
  new Promise<string>((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as string);
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(file);
  });

async function toPngAddress(file: Blob) {
  const image = Object.assign(new Image(), { src: await readAsAddress(file) });
  await image.decode();
  if (file.type === "image/png") return image.src;
  const canvas = Object.assign(document.createElement("canvas"), { width: image.width, height: image.height });
  canvas.getContext("2d")!.drawImage(image, 0, 0);
  return canvas.toDataURL("image/png");
}

/** As `data:` addresses, and all as PNG, which is what the back end takes a pasted image for. */
export async function pastedImages(clipboard: DataTransfer): Promise<string[]> {
  const files = await pastedFiles(clipboard);
  return Promise.all(files.filter(({ type }) => type.startsWith("image/")).map(toPngAddress));
}
