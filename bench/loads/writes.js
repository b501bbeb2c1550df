// Writes a note every 100 ms for SECONDS s, and gives how long each took to be answered.
const took = [];
const end = performance.now() + SECONDS * 1000;
for (let number = 0; performance.now() < end; number++) {
  const start = performance.now();
  await __KVARO__.core.invoke("write_file", { path: `${FOLDER}/n${number % 10}.md`, content: "Text" });
  took.push(performance.now() - start);
  await new Promise((resolve) => setTimeout(resolve, 100));
}
return JSON.stringify(took);
